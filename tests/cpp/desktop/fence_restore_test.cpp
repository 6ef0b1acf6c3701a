// Giving fenced shell icons their old positions back at start-up and before exit.
#include <algorithm>

#include "desktop/fence_restore.hpp"
#include "desktop/generations.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

// Seeds a Desktop folder, an emulated shell and a board file, runs the fence restore, and then
// compares what it left behind: the line on stderr, the icon positions the shell reports and the
// board's iconOrigins. A test that needs a board writes it before calling run, because the restore
// takes the positions from that file and saves there what is still to be done. The board is thus
// the state that one run hands to the next.
class FenceRestoreTest : public DesktopTest {
 public:
  void SetUp() override {
    DesktopTest::SetUp();
    desk = platform::home_dir() / "Desktop";
    fs::remove_all(desk);
    fs::create_directories(desk);
    write_text(desk / "Note.txt", "x");
    write_text(desk / "kept.txt", "x");
    // With snapping off, an icon moved to (300, 40) is expected back at exactly those numbers and
    // not at a grid cell near them.
    edit_shell([](Json& s) { s["view"]["snap_to_grid"] = false; });
  }
  fs::path board_path() { return data / "boards" / "desktop.json"; }
  Json board() { return Json::parse(read_text(board_path())); }
  // The capture wraps the call, so the answer is the whole text the restore wrote to stderr; an
  // empty string means it said nothing.
  std::string run(const char* reason) {
    ::testing::internal::CaptureStderr();
    restore_fence_icon_origins(bridge.app(), reason);
    return ::testing::internal::GetCapturedStderr();
  }
  // Asks for a new snapshot on each call, so the position is the shell's own after a move. A path
  // the snapshot lacks gives null, which makes a comparison with an expected [x, y] fail.
  Json icon(const std::string& name) {
    const Json snapshot = bridge.invoke("desktop_icons_snapshot").value;
    for (const auto& i : snapshot["icons"])
      if (i["path"] == (desk / name).string()) return Json::array({i["x"], i["y"]});
    return nullptr;
  }
  fs::path desk;
};

TEST_F(FenceRestoreTest, MovesFencedIconsHomeForgetsThemAndReports) {
  const auto backslash = [&](const std::string& name) {
    std::string key = (desk / name).string();
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
  };
  // The key has backslashes while the file is looked up with slashes, so the move works only if
  // the restore takes both spellings for one path.
  const std::string backslashed = backslash("Note.txt");
  Json doc = {{"id", "desktop"},
              {"updatedMs", 7},
              {"tiles",
               {{{"id", "f"},
                 {"data",
                  {{"kind", "fence"},
                   {"iconOrigins",
                    {{backslashed, {{"x", 300}, {"y", 40}}},
                     // Another name: on this file system the file Note.txt is not note.txt, which is gone.
                     {(desk / "note.txt").string(), {{"x", 5}, {"y", 5}}},
                     {(desk / "deleted.txt").string(), {{"x", 1}, {"y", 1}}},
                     {(desk / "kept.txt").string(), {{"x", 1.5}, {"y", 1}}}}}}}},
                {{"id", "n"},
                 {"data",
                  {{"kind", "note"},
                   {"iconOrigins",
                    {{(desk / "kept.txt").string(), {{"x", 9}, {"y", 9}}},
                     // Written with "\" for "/", a key stands for the same path, which still exists.
                     {backslash("kept.txt"), {{"x", 9}, {"y", 9}}},
                     {backslash("deleted.txt"), {{"x", 9}, {"y", 9}}},
                     {"::x", {{"x", 9}, {"y", 9}}}}}}}},
                {{"id", "e"}, {"data", {{"kind", "fence"}, {"iconOrigins", Json::object()}}}}}}};
  write_text(board_path(), doc.dump());
  const auto generation = desktop_generation().load();

  // One of the four fence keys can be moved: Note.txt exists and has whole coordinates. note.txt
  // and deleted.txt have no file and kept.txt has x = 1.5, so the count is 1.
  EXPECT_EQ(run("启动恢复"), "启动恢复：已还原 1 个被桌面网格收纳的图标位置\n");
  // The raised number is what ends an icon watcher started under the earlier one.
  EXPECT_GT(desktop_generation().load(), generation);
  EXPECT_EQ(icon("Note.txt"), Json::array({300, 40}));
  EXPECT_NE(icon("kept.txt"), Json::array({9, 9}));  // a note's origins are never moved
  const Json saved = board();
  // The origins are rewritten without a new time stamp on the board.
  EXPECT_EQ(saved["updatedMs"], 7);
  // The restored and the gone are forgotten; a fraction stays for another attempt; empty origins go.
  EXPECT_EQ(saved["tiles"][0]["data"]["iconOrigins"],
            (Json{{(desk / "kept.txt").string(), {{"x", 1.5}, {"y", 1}}}}));
  // Forgetting goes by whether the file exists, not by the tile's kind: the note loses deleted.txt
  // and ::x, while both spellings of kept.txt stay as separate keys.
  EXPECT_EQ(saved["tiles"][1]["data"]["iconOrigins"],
            (Json{{(desk / "kept.txt").string(), {{"x", 9}, {"y", 9}}},
                  {backslash("kept.txt"), {{"x", 9}, {"y", 9}}}}));
  EXPECT_FALSE(saved["tiles"][2]["data"].contains("iconOrigins"));

  // A second run has nothing to move and says nothing.
  const auto written = fs::last_write_time(board_path());
  // kept.txt with x = 1.5 is still on the board but can be neither moved nor forgotten, so there
  // is no change to save and the write time stays.
  EXPECT_EQ(run("退出前"), "");
  EXPECT_EQ(fs::last_write_time(board_path()), written);
}

TEST_F(FenceRestoreTest, AFailedMoveIsReportedAndKeepsEveryPosition) {
  // Held as text because the last check compares bytes: a rewrite with equal content in another
  // layout would fail it too.
  const std::string text =
      Json{{"id", "desktop"},
           {"tiles",
            {{{"id", "f"},
              {"data",
               {{"kind", "fence"},
                {"iconOrigins", {{(desk / "Note.txt").string(), {{"x", 3}, {"y", 4}}}}}}}}}}}
          .dump();
  write_text(board_path(), text);
  // Note.txt exists and (3, 4) is whole, so the run gets as far as the move. The origin must
  // outlive the failure, since a later run can find it only on the board.
  edit_shell([](Json& s) { s["failures"]["move_icons"] = "busy"; });
  EXPECT_EQ(run("退出前"), "退出前：还原桌面图标位置失败：无法移动桌面图标：busy\n");
  EXPECT_EQ(read_text(board_path()), text);
}

TEST_F(FenceRestoreTest, GivesTheIconListBackAndIsSilentWithoutABoard) {
  // With no board there is no icon to move and nothing to report, yet the same call still has to
  // act on the marker and the hidden list.
  write_text(marker(), R"({"original_visible":true})");
  edit_shell([](Json& s) { s["list_view"]["visible"] = false; });
  EXPECT_EQ(run("启动恢复"), "");
  EXPECT_TRUE(list_visible());
  EXPECT_FALSE(fs::exists(marker()));
}

}  // namespace
}  // namespace kelo::desktop::testing
