#include "boards/board_windows.hpp"
#include "boards_fixture.hpp"

namespace kelo::boards::testing {
namespace {

class BoardWindows : public BoardsTest {
 protected:
  void SetUp() override {
    BoardsTest::SetUp();
    start();
  }
  void TearDown() override { set_board_window_ready_timeout(kBoardWindowReadyTimeout); }

  Answer open(const std::string& id) { return bridge.invoke("open_board_window", {{"id", id}}); }
  std::vector<Event> failures() {
    std::vector<Event> out;
    for (auto& e : bridge.events("main"))
      if (e.name == "board://window-failed") out.push_back(e);
    return out;
  }
  // The page of a board window calls in over its own connection.
  Answer ready(const std::string& id) {
    bridge.add_window("board-" + id);
    return bridge.invoke("board_window_ready", Json::object(), "board-" + id);
  }
};

TEST_F(BoardWindows, RefusalsHaveTheirOwnTexts) {
  EXPECT_EQ(open("desktop").error(), "桌面画板不能作为独立窗口打开");
  EXPECT_EQ(open("a/b").error(), "非法画板 id");
  EXPECT_EQ(open("missing").error(), "画板不存在");
  test::write_file(board_file("broken"), "{");
  EXPECT_EQ(open("broken").error(), "画板不存在");
  EXPECT_EQ(count_board_windows(bridge.app()), 0);
}

TEST_F(BoardWindows, OpensOneWindowPerBoard) {
  put_board("b1", {{"id", "b1"}});
  ASSERT_TRUE(open("b1").ok);
  auto window = bridge.app().windows().get("board-b1");
  ASSERT_NE(window, nullptr);
  auto st = window->state();
  EXPECT_EQ(st.url, "index.html?host=board&id=b1");
  EXPECT_EQ(st.title, "Kelo · 画板");
  EXPECT_EQ(st.width, 1180);
  EXPECT_EQ(st.height, 780);
  EXPECT_TRUE(st.visible);

  window->minimize();
  ASSERT_TRUE(open("b1").ok);
  EXPECT_EQ(bridge.app().windows().get("board-b1"), window);
  EXPECT_FALSE(window->state().minimized);
  EXPECT_TRUE(window->state().focused);
  EXPECT_EQ(count_board_windows(bridge.app()), 1);
}

TEST_F(BoardWindows, CascadeOverTheMainWindowsMonitor) {
  // The virtual monitor is 1920 x 1080 at scale 1: centred at (370, 150).
  for (int i = 0; i < 9; ++i) {
    const std::string id = "c" + std::to_string(i);
    put_board(id, {{"id", id}});
    ASSERT_TRUE(open(id).ok);
    auto st = bridge.app().windows().get("board-" + id)->state();
    const int offset = 28 * (i % 8);
    EXPECT_EQ(st.x, 370 + offset) << i;
    EXPECT_EQ(st.y, 150 + offset) << i;
  }
  // A label "board-" alone is not a board window.
  bridge.app().windows().create({.label = "board-"});
  EXPECT_EQ(count_board_windows(bridge.app()), 9);
}

// The first window is centred on the monitor, whatever its size; a monitor smaller than the window puts it at
// the monitor's corner, so that its title bar stays on screen.
TEST(BoardWindowPosition, CentredOnMonitorsOfEverySize) {
  struct Case {
    fw::Monitor monitor;
    int open;
    WindowPosition at;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080, 1.0}, 0, {370, 150}},
      {{0, 0, 1600, 1000, 1.0}, 0, {210, 110}},
      {{0, 0, 2560, 1440, 1.0}, 0, {690, 330}},
      {{0, 0, 2560, 1440, 1.0}, 3, {690 + 84, 330 + 84}},
      {{0, 0, 1366, 768, 1.0}, 0, {93, 0}},
      {{0, 0, 1024, 768, 1.0}, 1, {28, 28}},
      {{1920, 0, 1366, 768, 1.0}, 0, {1920 + 93, 0}},
      // Physical monitor pixels are turned into logical ones.
      {{1920, 0, 3840, 2160, 2.0}, 2, {960 + 370 + 56, 150 + 56}},
      {{0, -1080, 1920, 1080, 1.0}, 8, {370, -1080 + 150}},
  };
  for (const Case& c : cases) {
    const WindowPosition at = cascade_position(c.monitor, c.open);
    EXPECT_EQ(at.x, c.at.x) << c.monitor.width << "x" << c.monitor.height << " open " << c.open;
    EXPECT_EQ(at.y, c.at.y) << c.monitor.width << "x" << c.monitor.height << " open " << c.open;
  }
}

TEST_F(BoardWindows, WatchdogClosesAWindowThatNeverReports) {
  // Long enough that "quick" reports well inside it on a busy machine.
  set_board_window_ready_timeout(std::chrono::milliseconds(600));
  put_board("slow", {{"id", "slow"}});
  put_board("quick", {{"id", "quick"}});
  ASSERT_TRUE(open("slow").ok);
  ASSERT_TRUE(open("quick").ok);
  ASSERT_TRUE(ready("quick").ok);
  ASSERT_TRUE(bridge.pump_until([&] { return !failures().empty(); }, std::chrono::seconds(5)));
  bridge.pump_for(std::chrono::milliseconds(300));
  EXPECT_EQ(bridge.app().windows().get("board-slow"), nullptr);
  EXPECT_NE(bridge.app().windows().get("board-quick"), nullptr);
  auto sent = failures();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload, "独立画板窗（board-slow）没能加载出来（网页视图未就绪），已自动关闭，请重试");
  EXPECT_EQ(sent[0].target, "main");
  EXPECT_FALSE(board_window_ready_time("board-slow").has_value());
  EXPECT_TRUE(board_window_ready_time("board-quick").has_value());
}

// A watchdog acts only on the window it was started for.
TEST_F(BoardWindows, ReopenedWindowIsNotClosedByTheOldWatchdog) {
  // The second window opens well after the first, so that the first watchdog fires long before the second
  // one is due, however late a busy machine runs either.
  constexpr std::chrono::milliseconds kTimeout(1000);
  set_board_window_ready_timeout(kTimeout);
  put_board("b", {{"id", "b"}});
  ASSERT_TRUE(open("b").ok);
  const auto first_opened = std::chrono::steady_clock::now();
  bridge.app().windows().remove("board-b");  // the user closes it while it loads
  bridge.pump_for(std::chrono::milliseconds(600));
  ASSERT_TRUE(open("b").ok);
  auto second = bridge.app().windows().get("board-b");
  bridge.pump_until(
      [&] {
        return std::chrono::steady_clock::now() > first_opened + kTimeout + std::chrono::milliseconds(100);
      },
      std::chrono::seconds(5));  // the first watchdog has fired
  EXPECT_EQ(bridge.app().windows().get("board-b"), second);
  EXPECT_TRUE(failures().empty());
  ASSERT_TRUE(ready("b").ok);
  bridge.pump_for(kTimeout);  // and the second one
  EXPECT_EQ(bridge.app().windows().get("board-b"), second);
  EXPECT_TRUE(failures().empty());
}

// A ready time left by an earlier window of the same label does not count for a newer one.
TEST_F(BoardWindows, AnOlderReadyTimeDoesNotCount) {
  set_board_window_ready_timeout(std::chrono::milliseconds(150));
  put_board("old", {{"id", "old"}});
  ASSERT_TRUE(ready("old").ok);
  bridge.app().windows().remove("board-old");
  bridge.pump_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(open("old").ok);
  ASSERT_TRUE(bridge.pump_until([&] { return !failures().empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(bridge.app().windows().get("board-old"), nullptr);
}

}  // namespace
}  // namespace kelo::boards::testing
