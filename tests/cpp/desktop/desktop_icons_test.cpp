// The shell's desktop icons and view settings against the emulated shell desktop over the XDG desktop folder.
#include <algorithm>

#include "desktop/desktop_icons.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

class DesktopIconsTest : public DesktopTest {
 public:
  void SetUp() override {
    DesktopTest::SetUp();
    desk = platform::home_dir() / "Desktop";
    fs::remove_all(desk);
    fs::create_directories(desk);
    set_monitors(Json::parse(R"([{"x":0,"y":0,"width":1920,"height":1080,"primary":true,
                                  "work_area":{"x":0,"y":0,"width":1920,"height":300}}])"));
  }
  void touch(const std::string& name) { write_text(desk / name, "x"); }
  std::string path(const std::string& name) { return (desk / name).string(); }
  Json snapshot() {
    Answer a = bridge.invoke("desktop_icons_snapshot");
    EXPECT_TRUE(a.ok) << a.error();
    return a.value;
  }
  fs::path desk;
};

TEST_F(DesktopIconsTest, NewItemsTakeFreeCellsColumnByColumnAndKeepThem) {
  touch("b.txt");
  touch("a.txt");
  touch(".hidden");
  // Virtual items come first, then the folder by name; three 96-pixel rows fit the 300-pixel work area. A
  // position is the 48-pixel image's corner, centred in its cell: the first column's cell starts at 0.
  Json s = snapshot();
  EXPECT_EQ(s["icons"], Json::parse("[{\"path\":\"" + path("a.txt") + "\",\"x\":120,\"y\":0},{\"path\":\"" +
                                    path("b.txt") + "\",\"x\":120,\"y\":96}]"));
  EXPECT_EQ(s["spacing"], Json::array({96, 96}));
  EXPECT_EQ(s["auto_arrange"], false);

  // A gone item frees its cell for the next new one; the others stay where they were.
  fs::remove(desk / "a.txt");
  touch("c.txt");
  s = snapshot();
  ASSERT_EQ(s["icons"].size(), 2u);
  EXPECT_EQ(s["icons"][0]["path"], path("b.txt"));
  EXPECT_EQ(s["icons"][1], (Json{{"path", path("c.txt")}, {"x", 120}, {"y", 0}}));

  Answer items = bridge.invoke("desktop_shell_items");
  ASSERT_TRUE(items.ok) << items.error();
  ASSERT_EQ(items.value.size(), 5u);
  EXPECT_EQ(items.value[0],
            (Json{{"key", "::trash"}, {"name", "回收站"}, {"is_virtual", true}, {"x", 24}, {"y", 0}}));
  EXPECT_EQ(items.value[1]["key"], "::computer");
  // The home folder goes by the name the computer's places give it, never by the login name.
  EXPECT_EQ(items.value[2]["key"], "::home");
  EXPECT_EQ(items.value[2]["name"], "主目录");
  EXPECT_EQ(items.value[3]["name"], "b.txt");
}

// A shell scales its grid with the monitor: every cell keeps room for an image and a name, and the first
// column's cell starts on the work area. A spacing the view names stays the shell's own.
TEST_F(DesktopIconsTest, TheGridScalesWithThePrimaryMonitorAndStartsOnTheWorkArea) {
  touch("a.txt");
  struct Case {
    double scale;
    int spacing;  // physical pixels
    int first_x;  // the first column's image corner: the work area's left edge plus half the room
  };
  for (const Case c : {Case{1.0, 96, 124}, Case{1.5, 144, 136}, Case{2.0, 192, 148}}) {
    set_monitors(Json::array({{{"x", 100},
                               {"y", 0},
                               {"width", 3840},
                               {"height", 2160},
                               {"scale", c.scale},
                               {"primary", true},
                               {"work_area", {{"x", 100}, {"y", 40}, {"width", 3840}, {"height", 2000}}}}}));
    edit_shell([](Json& s) { s["view"]["items"] = Json::array(); });
    const Json state = bridge.invoke("desktop_view_state").value;
    EXPECT_EQ(state["spacing"], Json::array({c.spacing, c.spacing})) << c.scale;
    const Json items = bridge.invoke("desktop_shell_items").value;
    ASSERT_EQ(items.size(), 4u);
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]["x"], c.first_x) << c.scale;
      EXPECT_EQ(items[i]["y"], 40 + static_cast<int>(i) * c.spacing) << c.scale;
    }
  }
  // The view's own spacing is taken as it is, in screen pixels, centred the same way.
  edit_shell([](Json& s) {
    s["view"]["items"] = Json::array();
    s["view"]["spacing"] = {{"width", 100}, {"height", 120}};
  });
  EXPECT_EQ(bridge.invoke("desktop_view_state").value["spacing"], Json::array({100, 120}));
  EXPECT_EQ(bridge.invoke("desktop_shell_items").value[1]["x"], 100 + (100 - 96) / 2);
}

TEST_F(DesktopIconsTest, HiddenFilesShowOnlyWhenTheViewShowsThemAndNeverAsShellItems) {
  touch(".dot");
  edit_shell([](Json& s) { s["view"]["show_hidden"] = true; });
  const Json s = snapshot();
  ASSERT_EQ(s["icons"].size(), 1u);
  EXPECT_EQ(s["icons"][0]["path"], path(".dot"));
  const Json items = bridge.invoke("desktop_shell_items").value;
  for (const auto& item : items)
    EXPECT_NE(item["key"], path(".dot"));
}

TEST_F(DesktopIconsTest, MoveMatchesByIconKeyOnceAndNamesWhatMoved) {
  touch("Report.txt");
  touch("other.txt");
  snapshot();
  edit_shell([](Json& s) { s["view"]["snap_to_grid"] = false; });
  std::string backslashed = path("Report.txt");
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  std::string upper = path("Report.txt");
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Answer a = bridge.invoke("desktop_icons_move",
                           {{"items", Json::array({{{"path", backslashed}, {"x", 500}, {"y", 40}},
                                                   {{"path", path("Report.txt")}, {"x", 900}, {"y", 900}},
                                                   // Another spelling of the name is another file.
                                                   {{"path", upper}, {"x", 700}, {"y", 700}},
                                                   {{"path", "::trash"}, {"x", 1}, {"y", 1}},
                                                   {{"path", "/not/on/the/desktop"}, {"x", 1}, {"y", 1}}})}});
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value, Json::array({path("Report.txt")}));
  const Json s = snapshot();
  EXPECT_EQ(s["icons"][0], (Json{{"path", path("Report.txt")}, {"x", 500}, {"y", 40}}));

  // With snap to grid the point goes to the nearest cell.
  edit_shell([](Json& st) { st["view"]["snap_to_grid"] = true; });
  bridge.invoke("desktop_icons_move",
                {{"items", Json::array({{{"path", path("other.txt")}, {"x", 250}, {"y", 50}}})}});
  EXPECT_EQ(snapshot()["icons"][1], (Json{{"path", path("other.txt")}, {"x", 216}, {"y", 96}}));
}

TEST_F(DesktopIconsTest, NamesDifferingOnlyInCaseAreTwoIconsMovedApart) {
  touch("Readme.txt");
  touch("README.txt");
  snapshot();
  edit_shell([](Json& s) { s["view"]["snap_to_grid"] = false; });
  Answer a = bridge.invoke("desktop_icons_move",
                           {{"items", Json::array({{{"path", path("Readme.txt")}, {"x", 400}, {"y", 40}},
                                                   {{"path", path("README.txt")}, {"x", 600}, {"y", 80}}})}});
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value, Json::array({path("README.txt"), path("Readme.txt")}));  // the view's order: by name
  const Json icons = snapshot()["icons"];
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0], (Json{{"path", path("README.txt")}, {"x", 600}, {"y", 80}}));
  EXPECT_EQ(icons[1], (Json{{"path", path("Readme.txt")}, {"x", 400}, {"y", 40}}));
}

TEST_F(DesktopIconsTest, RefusedAndFailedMoves) {
  touch("a.txt");
  EXPECT_EQ(bridge.invoke("desktop_icons_move", {{"items", Json::array()}}).value, Json::array());
  Answer refused = bridge.invoke("desktop_icons_move", {{"items", Json::array({{{"path", "x"}, {"x", 1}}})}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error().find("missing field `y`"), std::string::npos) << refused.error();

  const Json one = {{"items", Json::array({{{"path", path("a.txt")}, {"x", 1}, {"y", 1}}})}};
  edit_shell([](Json& s) { s["failures"]["move_icons"] = "refused by the shell"; });
  Answer failed = bridge.invoke("desktop_icons_move", one);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error(), "无法移动桌面图标：refused by the shell");

  edit_shell([](Json& s) { s["view"]["exists"] = false; });
  failed = bridge.invoke("desktop_icons_move", one);
  EXPECT_TRUE(failed.error().starts_with("找不到桌面 Shell 窗口：")) << failed.error();
  EXPECT_TRUE(bridge.invoke("desktop_icons_snapshot").error().starts_with("找不到桌面 Shell 窗口："));
}

TEST_F(DesktopIconsTest, ViewStateFlagsAndValues) {
  Json state = bridge.invoke("desktop_view_state").value;
  EXPECT_EQ(
      state.dump(),
      R"({"auto_arrange":false,"confirm_file_delete":false,"icon_size":48,"recycle_bin_non_empty":false,)"
      R"("show_desktop_icons":true,"snap_to_grid":true,"spacing":[96,96]})");

  EXPECT_EQ(bridge.invoke("desktop_set_view_flags").value, nullptr);
  Answer bad = bridge.invoke("desktop_set_view_flags", {{"autoArrange", "yes"}});
  EXPECT_FALSE(bad.ok);
  touch("a.txt");
  edit_shell([](Json& s) { s["view"]["items"] = Json::parse(R"([{"key":"::trash","x":700,"y":700}])"); });
  ASSERT_TRUE(bridge.invoke("desktop_set_view_flags", {{"autoArrange", true}, {"snapToGrid", false}}).ok);
  state = bridge.invoke("desktop_view_state").value;
  EXPECT_EQ(state["auto_arrange"], true);
  EXPECT_EQ(state["snap_to_grid"], false);
  // Auto-arrange lays the items out in their order at once.
  EXPECT_EQ(shell_state()["view"]["items"][0], Json::parse(R"({"key":"::trash","x":24,"y":0})"));

  write_text(platform::data_dir().parent_path() / "Trash" / "files" / "gone.txt", "x");
  edit_shell([](Json& s) {
    s["values"] = {{"IconSize", 257}, {"ConfirmFileDelete", 1}};
    s["view"]["spacing"] = {{"width", 0}, {"height", 80}};
  });
  state = bridge.invoke("desktop_view_state").value;
  EXPECT_EQ(state["icon_size"], 48);
  EXPECT_EQ(state["confirm_file_delete"], true);
  EXPECT_EQ(state["recycle_bin_non_empty"], true);
  EXPECT_EQ(state["spacing"], nullptr);
  for (int size : {16, 256, 15}) {
    edit_shell([&](Json& s) { s["values"]["IconSize"] = size; });
    EXPECT_EQ(bridge.invoke("desktop_explorer_icon_size").value, size == 15 ? 48 : size);
  }
}

TEST_F(DesktopIconsTest, ShowIconsWritesHideIconsUnlessTheValuesAreReadOnly) {
  ASSERT_TRUE(bridge.invoke("desktop_set_show_icons", {{"show", false}}).ok);
  EXPECT_EQ(shell_state()["values"]["HideIcons"], 1);
  EXPECT_EQ(bridge.invoke("desktop_view_state").value["show_desktop_icons"], false);
  ASSERT_TRUE(bridge.invoke("desktop_set_show_icons", {{"show", true}}).ok);
  EXPECT_EQ(shell_state()["values"]["HideIcons"], 0);

  edit_shell([](Json& s) { s["failures"]["values_read_only"] = true; });
  Answer a = bridge.invoke("desktop_set_show_icons", {{"show", false}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "无法写入显示桌面图标设置（错误 13）");
  EXPECT_EQ(shell_state()["values"]["HideIcons"], 0);
}

TEST_F(DesktopIconsTest, CursorOverOtherAppFollowsTheEmulationAndIsFalseWithoutADisplay) {
  if (!std::getenv("DISPLAY")) {
    EXPECT_EQ(bridge.invoke("cursor_over_other_app").value, false);
  }
  edit_shell([](Json& s) { s["pointer"]["over_other_app"] = true; });
  EXPECT_EQ(bridge.invoke("cursor_over_other_app").value, true);
}

TEST(IconKey, KeepsCaseCollapsesSeparatorsAndKeepsTheRoot) {
  struct Case {
    const char* path;
    const char* key;
  };
  const Case cases[] = {
      {"/Home/ÄBC/x.TXT", "\\Home\\ÄBC\\x.TXT"},
      {"/d/Readme.txt", "\\d\\Readme.txt"},
      {"/d/README.txt", "\\d\\README.txt"},
      {"/home//u///Desktop/a", "\\home\\u\\Desktop\\a"},
      {"/home/u/Desktop/", "\\home\\u\\Desktop"},
      {"/home/u/Desktop//", "\\home\\u\\Desktop"},
      {"/", "\\"},
      {"//", "\\"},
      {"::trash", "::trash"},
      {"", ""},
      // A backslash is a character of a Linux name: kept, never collapsed or trimmed.
      {"/d/a\\\\b\\", "\\d\\a\\\\b\\"},
      {"/d/a\\/b", "\\d\\a\\\\b"},
      {"\\d\\Note.txt", "\\d\\Note.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(icon_key(c.path), c.key) << c.path;
  // A name's bytes are its own: the same key as another name's would move the other's icon.
  EXPECT_EQ(icon_key("/d/bad\xff.txt"), "\\d\\bad\xff.txt");
  EXPECT_NE(icon_key("/d/bad\xff.txt"), icon_key("/d/bad\uFFFD.txt"));
}

}  // namespace
}  // namespace kelo::desktop::testing
