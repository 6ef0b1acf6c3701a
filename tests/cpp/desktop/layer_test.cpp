// Taking the desktop over and giving it back, against the emulated shell desktop and the virtual window.
#include <thread>

#include "desktop/desktop_window.hpp"
#include "desktop/generations.hpp"
#include "desktop/native_icons.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

using namespace std::chrono_literals;

// Drives the takeover through the bridge and checks that four things stay in step: the shell's
// icon list, the marker file that records its earlier state, the desktop window and the guard that
// hides the list again. A test seeds the board, monitors and emulated shell first, because the
// opening reads them. Closing or restore_native_icons goes the other way: the list is set from the
// user's setting or the marker, and the marker file is deleted. The guard works beside the test,
// so its effects are awaited with pump_until.
class LayerTest : public DesktopTest {};

TEST_F(LayerTest, OpeningAnswersFalseWithoutTheSettingOrATileAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(LayerTest&)> seed;
  };
  const Case cases[] = {
      {"setting off",
       [](LayerTest& t) {
         t.set_takeover(false);
         t.put_desktop_board(1);
       }},
      {"no desktop board", [](LayerTest& t) { t.set_takeover(true); }},
      {"empty tiles", [](LayerTest& t) { t.put_desktop_board(0); }},
      {"tiles not an array",
       [](LayerTest& t) {
         write_text(t.data / "boards" / "desktop.json", R"({"id":"desktop","tiles":{}})");
       }},
      {"board not an object", [](LayerTest& t) { write_text(t.data / "boards" / "desktop.json", "[1]"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Board and settings both go before each seed, so that what the previous case left cannot
    // decide this one.
    fs::remove_all(data / "boards" / "desktop.json");
    fs::remove(fw::settings_path());
    c.seed(*this);
    Answer a = bridge.invoke("open_desktop_window");
    ASSERT_TRUE(a.ok) << a.error();
    // Declining is an ordinary answer and not an error. The marker and the list are checked as
    // well, because an opening that hid the icons before it declined would leave the user with
    // neither icons nor layer.
    EXPECT_EQ(a.value, false);
    EXPECT_FALSE(bridge.app().windows().get("desktop"));
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_TRUE(list_visible());
    // The opening never creates the desktop board.
    if (std::string_view(c.name) == "no desktop board") {
      EXPECT_FALSE(fs::exists(data / "boards" / "desktop.json"));
    }
  }
}

TEST_F(LayerTest, TakeOverHidesTheListWritesTheMarkerAndBuildsTheWindowOnTheUnion) {
  set_takeover("not a boolean");  // anything but a boolean counts as on
  put_desktop_board(2);
  // The second monitor lies to the left and higher, so the union starts at (-1920, -200). It
  // reaches right to 2560 and down to 1440, which makes 2560 + 1920 = 4480 by 1440 + 200 = 1640
  // pixels.
  set_monitors(Json::parse(R"([
    {"name":"DP-1","x":0,"y":0,"width":2560,"height":1440,"scale":1.25,"primary":true},
    {"name":"DP-2","x":-1920,"y":-200,"width":1920,"height":1080}])"));
  Answer a = bridge.invoke("open_desktop_window");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value, true);

  // The list was visible when the opening began, so true is recorded. Once the list is hidden, its
  // own state can no longer tell this.
  EXPECT_EQ(read_text(marker()), R"({"original_visible":true})");
  EXPECT_FALSE(list_visible());
  EXPECT_TRUE(bridge.invoke("desktop_window_open").value.get<bool>());
  EXPECT_TRUE(bridge.invoke("desktop_native_overlay_hidden").value.get<bool>());

  auto window = bridge.app().windows().get("desktop");
  ASSERT_TRUE(window);
  const auto state = window->state();
  EXPECT_EQ(state.url, "index.html?host=desktop");
  EXPECT_EQ(state.title, "Kelo · 桌面");
  EXPECT_TRUE(state.visible);
  // Logical size and position are the union divided by the primary monitor's scale.
  EXPECT_EQ(state.width, 3584);   // 4480 / 1.25
  EXPECT_EQ(state.height, 1312);  // 1640 / 1.25
  // -1920 / 1.25 = -1536, and for y -200 / 1.25 = -160.
  EXPECT_EQ(state.x, -1536);
  EXPECT_EQ(state.y, -160);

  const Json view = window_state();
  EXPECT_EQ(view["x"], -1920);
  EXPECT_EQ(view["y"], -200);
  EXPECT_EQ(view["width"], 4480);
  EXPECT_EQ(view["height"], 1640);
  EXPECT_EQ(view["scale"], 1.25);
  EXPECT_EQ(view["input_region"], Json::array());  // clicks pass everywhere until the page reports
  EXPECT_EQ(view["attached"], true);
  EXPECT_EQ(view["destroyed"], false);
}

TEST_F(LayerTest, OpeningTwiceOnlyBringsTheWindowBack) {
  put_desktop_board(1);
  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  auto window = bridge.app().windows().get("desktop");
  // Both numbers must stay equal through the second opening: a raised desktop number would end an
  // icon watcher that still serves the open window.
  const auto bounds_before = bounds_generation().load();
  const auto desktop_before = desktop_generation().load();
  // Minimized and hidden are separate states, so the second opening has to undo both.
  window->minimize();
  window->hide();
  const std::string marker_before = read_text(marker());

  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  EXPECT_EQ(bridge.app().windows().get("desktop"), window);
  EXPECT_TRUE(window->state().visible);
  EXPECT_FALSE(window->state().minimized);
  EXPECT_EQ(bounds_generation().load(), bounds_before);
  EXPECT_EQ(desktop_generation().load(), desktop_before);
  EXPECT_EQ(read_text(marker()), marker_before);

  // With no tile left the opening answers false and leaves the open window alone.
  put_desktop_board(0);
  EXPECT_EQ(bridge.invoke("open_desktop_window").value, false);
  EXPECT_EQ(bridge.app().windows().get("desktop"), window);
}

TEST_F(LayerTest, ConcurrentOpeningsBuildOneWindowAndGiveNothingBack) {
  put_desktop_board(1);
  std::vector<std::uint64_t> ids;
  // The openings are started without waiting for an answer, so they can overlap. Each must answer
  // true, whether it built the window or found it there.
  for (int i = 0; i < 6; ++i)
    ids.push_back(bridge.invoke_async("open_desktop_window"));
  ASSERT_TRUE(bridge.pump_until([&] {
    for (auto id : ids)
      if (!bridge.answer_for(id)) return false;
    return true;
  }));
  for (auto id : ids)
    EXPECT_EQ(bridge.answer_for(id)->value, true);
  // An opening that lost the race and cleaned up after itself would delete the marker and show the
  // list under the window that won.
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_FALSE(list_visible());
}

TEST_F(LayerTest, ClosingGivesTheDesktopBackBeforeItAnswers) {
  put_desktop_board(1);
  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  const auto bounds_before = bounds_generation().load();
  const auto desktop_before = desktop_generation().load();
  // Marker and list are read right after the answer, with no pumping between, so the give-back has
  // to be finished by then and not merely started.
  Answer a = bridge.invoke("close_desktop_window");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_TRUE(a.value.is_null());
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(list_visible());
  EXPECT_FALSE(bridge.invoke("desktop_window_open").value.get<bool>());
  EXPECT_FALSE(bridge.invoke("desktop_native_overlay_hidden").value.get<bool>());
  EXPECT_GT(bounds_generation().load(), bounds_before);
  EXPECT_GT(desktop_generation().load(), desktop_before);
  EXPECT_EQ(window_state()["destroyed"], true);
  // The guard ends within a period once the marker is gone.
  EXPECT_TRUE(bridge.pump_until([] { return !native_icon_guard_running().load(); }, 3s));
  // Closing with no window is answered all the same.
  EXPECT_TRUE(bridge.invoke("close_desktop_window").ok);
}

TEST_F(LayerTest, MarkerRecordsWhetherTheUserHadTheIconsOn) {
  struct Case {
    bool visible;
    Json hide_icons;  // null: not readable
    const char* marker;
  };
  // A visible list counts as on whatever HideIcons says. A hidden one counts as the user's choice
  // only when HideIcons reads 1; with 0 or no readable value, true is recorded, so that a later
  // give-back shows the icons.
  const Case cases[] = {
      {true, 0, R"({"original_visible":true})"},   {true, 1, R"({"original_visible":true})"},
      {false, 0, R"({"original_visible":true})"},  {false, nullptr, R"({"original_visible":true})"},
      {false, 1, R"({"original_visible":false})"},
  };
  put_desktop_board(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker + std::string(" hide=") + c.hide_icons.dump());
    // The values are emptied first; otherwise the HideIcons of the case before would still be
    // readable in the null case.
    edit_shell([&](Json& s) {
      s["list_view"] = {{"visible", c.visible}};
      s["values"] = Json::object();
      if (!c.hide_icons.is_null()) s["values"]["HideIcons"] = c.hide_icons;
    });
    ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
    EXPECT_EQ(read_text(marker()), c.marker);
    // Closing deletes the marker. Without that the next opening would keep the old one and the
    // case would compare a stale text.
    ASSERT_TRUE(bridge.invoke("close_desktop_window").ok);
  }
}

TEST_F(LayerTest, AnExistingMarkerIsKeptAsTheStateBeforeTheFirstHiding) {
  put_desktop_board(1);
  // The list is visible at this point, so a newly written marker would say true. That false
  // survives shows that the opening did not write over it.
  write_text(marker(), R"({"original_visible":false})");
  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  EXPECT_EQ(read_text(marker()), R"({"original_visible":false})");
}

TEST_F(LayerTest, GiveBackFollowsTheUserSettingThenTheMarker) {
  struct Case {
    const char* name;
    Json hide_icons;                         // null: not readable
    std::optional<std::string> marker_text;  // none: a marker that cannot be read (a folder)
    bool shown;
  };
  // A readable HideIcons decides alone. Otherwise the marker hides the list only if its whole text
  // is one JSON value that gives false, as the member original_visible or as the single array
  // element. Anything doubtful, such as a doubled key, a number, trailing text or a byte-order
  // mark, falls to showing the icons.
  const Case cases[] = {
      {"HideIcons 0 beats the marker", 0, R"({"original_visible":false})", true},
      {"HideIcons 1 beats the marker", 1, R"({"original_visible":true})", false},
      {"unreadable, marker true", nullptr, R"({"original_visible":true})", true},
      {"unreadable, marker false", nullptr, R"({"original_visible":false})", false},
      {"unreadable, array form", nullptr, "  [false]\n", false},
      {"unreadable, other members ignored", nullptr,
       R"({"x":[1,{"original_visible":true}],"original_visible":false})", false},
      {"unreadable, key twice", nullptr, R"({"original_visible":false,"original_visible":false})", true},
      {"unreadable, not a boolean", nullptr, R"({"original_visible":0})", true},
      {"unreadable, trailing text", nullptr, R"({"original_visible":false} x)", true},
      {"unreadable, byte-order mark", nullptr, "\xEF\xBB\xBF{\"original_visible\":false}", true},
      {"unreadable, marker unreadable", nullptr, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit_shell([&](Json& s) {
      // The list starts in the opposite state, so a give-back that did nothing fails in every
      // case.
      s["list_view"] = {{"visible", !c.shown}};
      s["values"] = Json::object();
      if (!c.hide_icons.is_null()) s["values"]["HideIcons"] = c.hide_icons;
    });
    fs::remove_all(marker());
    if (c.marker_text) {
      write_text(marker(), *c.marker_text);
    } else {
      // A folder in the marker's place exists but cannot be read as text, which sets it apart from
      // having no marker at all.
      fs::create_directories(marker());
    }
    restore_native_icons();
    EXPECT_EQ(list_visible(), c.shown);
    if (c.marker_text) {
      EXPECT_FALSE(fs::exists(marker()));
    }
  }
}

TEST_F(LayerTest, GiveBackWithoutAMarkerLeavesTheListAlone) {
  // No marker means there is no recorded hiding to undo, so a list that is already hidden stays
  // hidden.
  edit_shell([](Json& s) { s["list_view"] = {{"visible", false}}; });
  restore_native_icons();
  EXPECT_FALSE(list_visible());
}

TEST_F(LayerTest, GiveBackWithoutAListStillDeletesTheMarker) {
  // There is no list to show, but a marker left behind would be taken for the earlier state by the
  // next opening.
  edit_shell([](Json& s) { s["list_view"] = {{"exists", false}}; });
  write_text(marker(), R"({"original_visible":true})");
  restore_native_icons();
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(LayerTest, GuardHidesTheListAgainWhenTheShellShowsIt) {
  put_desktop_board(1);
  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  EXPECT_TRUE(native_icon_guard_running().load());
  // Stands for the shell showing its icons by itself. The guard looks only periodically, hence the
  // wait of up to 3 seconds.
  edit_shell([](Json& s) { s["list_view"]["visible"] = true; });
  EXPECT_TRUE(bridge.pump_until([] { return !list_visible(); }, 3s));

  // Give-back at exit while the window is still there: the guard stops re-hiding.
  restore_native_icons();
  // Read at once and again after the guard has ended, because a last round of the guard could
  // still hide the list in between.
  EXPECT_TRUE(list_visible());
  EXPECT_TRUE(bridge.pump_until([] { return !native_icon_guard_running().load(); }, 3s));
  EXPECT_TRUE(list_visible());
}

TEST_F(LayerTest, AListThatStaysVisibleLeavesTheMarkerButStartsNoGuard) {
  put_desktop_board(1);
  // The emulated shell refuses to hide the list. The opening still answers true, and a guard would
  // have no hidden state to defend.
  edit_shell([](Json& s) { s["failures"] = {{"hide_list", true}}; });
  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_TRUE(list_visible());
  EXPECT_FALSE(native_icon_guard_running().load());
}

TEST_F(LayerTest, NoListToHideStillOpensTheLayer) {
  put_desktop_board(1);
  // With no list nothing gets hidden, so no marker is written, but the window does not depend on
  // it.
  edit_shell([](Json& s) { s["list_view"] = {{"exists", false}}; });
  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(bridge.app().windows().get("desktop"));
}

TEST_F(LayerTest, FailuresBeforeTheWindowAreAnsweredAndGiveTheDesktopBack) {
  put_desktop_board(1);
  // An empty monitor list and a failed listing are told apart: this one has its own message, while
  // the failure below carries the shell's reason.
  set_monitors(Json::array());
  Answer a = bridge.invoke("open_desktop_window");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "无法获取显示器范围");
  EXPECT_FALSE(fs::exists(marker()));

  edit_shell([](Json& s) { s["failures"] = {{"monitors", "no screens"}}; });
  a = bridge.invoke("open_desktop_window");
  EXPECT_EQ(a.error(), "无法枚举显示器：no screens");
  EXPECT_TRUE(list_visible());

  // The failures are replaced as a whole and the empty monitor list is erased, so the listing of
  // monitors no longer fails and the opening gets as far as creating the window.
  edit_shell([](Json& s) {
    s.erase("monitors");
    s["failures"] = {{"create_window", "webview broke"}};
  });
  a = bridge.invoke("open_desktop_window");
  EXPECT_EQ(a.error(), "无法打开桌面宿主窗口：webview broke");
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(list_visible());
  EXPECT_FALSE(bridge.app().windows().get("desktop"));
}

TEST_F(LayerTest, AGuardThatEndedLetsALaterOpeningStartANewOne) {
  put_desktop_board(1);
  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  ASSERT_TRUE(bridge.invoke("close_desktop_window").ok);
  // Waiting for the flag to fall makes sure that the guard seen after the second opening is a new
  // one and not the first still finishing.
  ASSERT_TRUE(bridge.pump_until([] { return !native_icon_guard_running().load(); }, 3s));
  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  EXPECT_TRUE(native_icon_guard_running().load());
  // The flag alone would not show that the new guard works, so it also has to hide the list once.
  edit_shell([](Json& s) { s["list_view"]["visible"] = true; });
  EXPECT_TRUE(bridge.pump_until([] { return !list_visible(); }, 3s));
}

}  // namespace
}  // namespace kelo::desktop::testing
