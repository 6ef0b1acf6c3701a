// The monitor fingerprint, the union, DesktopBounds and the bounds watcher.
#include <limits>

#include "desktop/desktop_window.hpp"
#include "desktop/monitor_set.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

using namespace std::chrono_literals;

// Exercises the fingerprint and union functions directly, then the desktop window's bounds
// commands and watcher through a bridge onto an emulated shell. The window tests share one flow:
// the monitors go into the emulation file first, the desktop window opens over them, and then
// either a command is asked or something is disturbed and the event loop is pumped until the
// watcher reacts. Expected records are built by a helper that takes the scale last, although the
// record holds it right after the name.
MonitorRecord rec(std::string name, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h,
                  double scale) {
  return {std::move(name), scale, x, y, w, h};
}

// Sorting compares the name itself, then x, then y, before any text is built. The prefix case
// shows the difference: '@' sorts after '0', so ordering the finished entries would put "HDMI-10@"
// ahead of "HDMI-1@". An empty set still hashes to sixteen digits rather than to an empty string.
TEST(MonitorFingerprint, HashesTheSortedTextOfTheMonitors) {
  struct Case {
    const char* name;
    std::vector<MonitorRecord> records;
    const char* text;
    const char* hash;
  };
  const Case cases[] = {
      {"empty set", {}, "", "cbf29ce484222325"},
      {"one monitor", {rec("DP-1", 0, 0, 1920, 1080, 1.0)}, "DP-1@0,0,1920,1080@1.000|", "e390c599e582e275"},
      {"unnamed first, negative origin, three decimals",
       {rec("DP-1", -1920, 0, 1920, 1080, 1.5), rec("", 0, 0, 1920, 1080, 1.25)},
       "@0,0,1920,1080@1.250|DP-1@-1920,0,1920,1080@1.500|",
       "2cb2af8707bdc078"},
      {"same name by x then y",
       {rec("A", 0, 7, 10, 10, 1.0), rec("A", 0, 0, 800, 600, 2.0), rec("A", -10, 5, 800, 600, 1.0)},
       "A@-10,5,800,600@1.000|A@0,0,800,600@2.000|A@0,7,10,10@1.000|",
       "c783629761eef7e6"},
      {"prefix name first",
       {rec("HDMI-10", 0, 0, 1, 1, 1.0), rec("HDMI-1", 0, 0, 2560, 1440, 1.25)},
       "HDMI-1@0,0,2560,1440@1.250|HDMI-10@0,0,1,1@1.000|",
       "4f7fc2b4334b5d5a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(monitor_fingerprint_text(c.records), c.text);
    EXPECT_EQ(monitor_fingerprint(c.records), c.hash);
  }
}

// Size and scale don't break a tie, so monitors with the same name and position stay in the order
// given, and swapping them changes the fingerprint.
TEST(MonitorFingerprint, EqualNamesAndPositionsKeepTheirOrder) {
  const auto a = rec("X", 0, 0, 100, 100, 1.0);
  const auto b = rec("X", 0, 0, 200, 200, 1.0);
  EXPECT_EQ(monitor_fingerprint_text({a, b}), "X@0,0,100,100@1.000|X@0,0,200,200@1.000|");
  EXPECT_EQ(monitor_fingerprint_text({b, a}), "X@0,0,200,200@1.000|X@0,0,100,100@1.000|");
}

// No monitors give no rectangle. Otherwise the size is the largest right and bottom edge minus the
// smallest x and y: 2560 - (-1920) = 4480 and 1440 - (-200) = 1640.
TEST(UnionRect, SpansTheMonitorsWithSaturatedEdges) {
  EXPECT_FALSE(union_rect({}));
  EXPECT_EQ(*union_rect({{0, 0, 2560, 1440}, {-1920, -200, 1920, 1080}}),
            (UnionRect{-1920, -200, 4480, 1640}));
  // A right edge beyond the 32-bit range stops there; the width then wraps as 32-bit arithmetic does.
  const std::int32_t max = std::numeric_limits<std::int32_t>::max();
  const auto wide = union_rect({{max - 10, 0, 100, 10}});
  EXPECT_EQ(wide->width, 10);
  // The second monitor's right edge stops at the 32-bit maximum. From the minimum to there is 2^32
  // - 1, which reads as -1 in a signed 32-bit width.
  const auto wrapped =
      union_rect({{std::numeric_limits<std::int32_t>::min(), 0, 10, 10}, {0, 0, 0xFFFFFFFFu, 10}});
  EXPECT_EQ(wrapped->x, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(wrapped->width, -1);
}

class BoundsTest : public DesktopTest {
 public:
  // Call set_monitors first when a test depends on the layout.
  void open_layer() {
    put_desktop_board(1);
    ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
    window = bridge.app().windows().get("desktop");
    ASSERT_TRUE(window);
    bridge.capture("desktop");
  }
  // A call from the desktop window's page; its answer arrives through that window, among its events.
  Answer invoke_from_desktop(const std::string& command) {
    return bridge.invoke(command, Json::object(), "desktop");
  }
  // Filters the recorded events afresh on each call and consumes nothing, so a later count still
  // includes events already seen.
  std::vector<test::Event> bounds_events() {
    std::vector<test::Event> out;
    for (auto& e : bridge.events("desktop"))
      if (e.name == "desktop://bounds") out.push_back(e);
    return out;
  }
  std::shared_ptr<fw::Window> window;
};

// DP-2 lies left of and above DP-1, which makes the union's origin negative. Only the primary has
// a work area, 40 pixels shorter than its screen.
const char* kTwoMonitors = R"([
  {"name":"DP-1","x":0,"y":0,"width":2560,"height":1440,"scale":1.25,"primary":true,
   "work_area":{"x":0,"y":0,"width":2560,"height":1400}},
  {"name":"DP-2","x":-1920,"y":-200,"width":1920,"height":1080,"scale":1.0}])";

TEST_F(BoundsTest, ScreenBoundsDescribeTheUnionFromTheCallingWindow) {
  set_monitors(Json::parse(kTwoMonitors));
  open_layer();
  Answer a = invoke_from_desktop("desktop_screen_bounds");
  ASSERT_TRUE(a.ok) << a.error();
  // Parsed into ordered JSON because the check below compares dumped text, where a changed member
  // order would fail.
  const core::OrderedJson expected = core::OrderedJson::parse(
      R"({
    "origin_x":-1920,"origin_y":-200,"width":4480,"height":1640,"scale":1.25,
    "primary_width":2560,"primary_height":1440,
    "primary_work_area":{"x":0,"y":0,"width":2560,"height":1400},
    "fingerprint":")" +
      monitor_fingerprint({rec("DP-1", 0, 0, 2560, 1440, 1.25), rec("DP-2", -1920, -200, 1920, 1080, 1.0)}) +
      R"("})");
  // Members in the record's order, as the page receives them.
  EXPECT_NE(a.frame.find("\"ok\":" + expected.dump()), std::string::npos) << a.frame;

  Answer f = bridge.invoke("desktop_monitor_fingerprint");
  EXPECT_EQ(f.value, a.value["fingerprint"]);
}

// The only monitor has scale 1.5, yet the answer is 1.0: scale and primary size come from the
// primary monitor alone, with no fallback to another one.
TEST_F(BoundsTest, WithoutAPrimaryTheWorkAreaIsNullAndTheScaleOne) {
  set_monitors(Json::parse(R"([{"name":"A","x":-100,"y":-50,"width":800,"height":600,"scale":1.5}])"));
  open_layer();
  Answer a = invoke_from_desktop("desktop_screen_bounds");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value["origin_x"], -100);
  EXPECT_EQ(a.value["scale"], 1.0);
  EXPECT_TRUE(a.value["primary_work_area"].is_null());
  EXPECT_EQ(a.value["primary_width"], 0);
}

TEST_F(BoundsTest, ScreenBoundsAnswerTheMonitorFailures) {
  set_monitors(Json::array());
  EXPECT_EQ(bridge.invoke("desktop_screen_bounds").error(), "无法获取显示器范围");
  // The monitor list is still empty here, so this also shows that a failed enumeration is reported
  // ahead of an empty result.
  edit_shell([](Json& s) { s["failures"] = {{"monitors", "gone"}}; });
  EXPECT_EQ(bridge.invoke("desktop_screen_bounds").error(), "无法枚举显示器：gone");
  EXPECT_EQ(bridge.invoke("desktop_monitor_fingerprint").error(), "无法枚举显示器：gone");
}

TEST_F(BoundsTest, WatcherPullsAMovedWindowBackAndSendsOneEvent) {
  set_monitors(Json::parse(kTwoMonitors));
  open_layer();
  set_outer_position(*window, 10, 20);
  set_inner_size(*window, 100, 100);
  // The window is read as soon as the event arrives, so the watcher has to restore position and
  // size before it sends.
  ASSERT_TRUE(bridge.pump_until([&] { return !bounds_events().empty(); }, 5s));
  const Json view = window_state();
  EXPECT_EQ(view["x"], -1920);
  EXPECT_EQ(view["y"], -200);
  EXPECT_EQ(view["width"], 4480);
  EXPECT_EQ(view["height"], 1640);
  const test::Event event = bounds_events().front();
  EXPECT_EQ(event.target, "desktop");
  EXPECT_EQ(event.payload["origin_x"], -1920);
  EXPECT_EQ(event.payload["scale"], 1.25);
  // Nothing changed since: no further event.
  bridge.pump_for(3200ms);
  EXPECT_EQ(bounds_events().size(), 1u);
  // Nothing reached the other windows.
  for (const auto& e : bridge.events("main"))
    EXPECT_NE(e.name, "desktop://bounds");
}

// Neither the union nor the fingerprint text contains the work area, so a watcher comparing just
// those would miss this change.
TEST_F(BoundsTest, AMovedTaskBarAloneSendsTheNewWorkArea) {
  set_monitors(Json::parse(kTwoMonitors));
  open_layer();
  edit_shell([](Json& s) {
    s["monitors"][0]["work_area"] = {{"x", 0}, {"y", 40}, {"width", 2560}, {"height", 1400}};
  });
  ASSERT_TRUE(bridge.pump_until([&] { return !bounds_events().empty(); }, 5s));
  const Json payload = bounds_events().front().payload;
  EXPECT_EQ(payload["primary_work_area"]["y"], 40);
  EXPECT_EQ(payload["width"], 4480);
}

TEST_F(BoundsTest, WatcherEndsWithTheWindow) {
  set_monitors(Json::parse(kTwoMonitors));
  open_layer();
  ASSERT_TRUE(bridge.invoke("close_desktop_window").ok);
  // The new layout differs in union and primary size, so a watcher still running would have
  // something to report during the wait.
  set_monitors(Json::parse(R"([{"name":"DP-1","x":0,"y":0,"width":800,"height":600,"primary":true}])"));
  bridge.pump_for(2000ms);
  EXPECT_TRUE(bounds_events().empty());
}

}  // namespace
}  // namespace kelo::desktop::testing
