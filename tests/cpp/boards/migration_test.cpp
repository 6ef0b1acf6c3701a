/*
 * Checks the start-up step that gathers the tiles of member boards into the desktop board. The
 * member list lies in the data folder, and once handled its text is found under the marker name,
 * which keeps a later run from starting over. Cases put their files in place first, then call
 * start(), or run_again() for the migration alone, and compare the boards, the marker and the
 * backup folder. Boards placed after start() are not seen by that run.
 */
#include "boards/migration.hpp"
#include "boards/store.hpp"
#include "boards_fixture.hpp"

namespace kelo::boards::testing {
namespace {

class Migration : public BoardsTest {
 protected:
  // The list and the desktop board share a file name: data/desktop.json is the list,
  // boards/desktop.json the board.
  fs::path members() const { return data / "desktop.json"; }
  fs::path marker() const { return data / "desktop.json.migrated"; }
  // Only the prefix of a backup folder's name is fixed, so matches are collected by it. The data
  // folder must exist, as directory_iterator throws otherwise.
  std::vector<fs::path> backups() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(data))
      if (e.path().filename().string().starts_with("boards.bak-")) out.push_back(e.path());
    return out;
  }
  // A fresh run with its own store, as a later start does.
  void run_again() {
    // The new store brings nothing over in memory, so whatever stops a second merge has to be on
    // disk.
    BoardStore store;
    store.boards_dir = boards;
    store.members_path = members();
    migrate_desktop_member_boards(store);
  }
};

TEST_F(Migration, MergesTheListedMembersOnceWithABackup) {
  put_board("desktop", Json::parse(R"({"id": "desktop", "name": "桌面画板", "activeTileId": "d1",
    "tiles": [{"id": "d1"}], "layouts": {"desktop": {"d1": {"x": 0}}, "main": {}}, "updatedMs": 3})"));
  put_board("m1", Json::parse(R"({"id": "m1", "desktop": true, "activeTileId": "t1", "name": "M",
    "tiles": [{"id": "t1", "k": 1}, {"id": "t2"}],
    "layouts": {"desktop": {"t1": {"x": 10}, "zz": {}}, "main": {"t1": {}}, "odd": 4}})"));
  put_board("empty", Json::parse(R"({"id": "empty", "desktop": true, "tiles": []})"));
  put_board("m2", Json::parse(R"({"id": "m2", "tiles": [{"id": "t3"}, "loose"]})"));
  // The list mixes a marked board, an id that breaks the rule, a board without tiles, the desktop
  // itself, an unmarked board, a repeat and an id without a file. Only m1 and m2 have tiles to
  // give, once each and in list order.
  test::write_file(members(), R"({"ids": ["m1", "bad id", "empty", "desktop", "m2", "m1", "missing"]})");
  const std::string empty_before = test::read_file(board_file("empty"));
  const std::string members_before = test::read_file(members());
  // Taken before start(), since the backup must hold the boards as they were before the merge.
  std::map<std::string, std::string> boards_before;
  for (const auto& e : fs::directory_iterator(boards))
    boards_before[e.path().filename()] = test::read_file(e.path());

  start();

  Json desktop = stored("desktop");
  // The desktop's own d1 stays first, then come t1 and t2 from m1, then m2's entries. The string
  // "loose" is carried over too, although it is no object and has no id.
  EXPECT_EQ(desktop["tiles"], Json::parse(R"([{"id": "d1"}, {"id": "t1", "k": 1}, {"id": "t2"}, {"id": "t3"},
    "loose"])"));
  // Only rectangles of the "desktop" view come along, and only for tiles that moved: t1 brings its
  // x of 10, while zz names no tile of m1 and is dropped.
  EXPECT_EQ(desktop["layouts"], Json::parse(R"({"desktop": {"d1": {"x": 0}, "t1": {"x": 10}}, "main": {}})"));
  EXPECT_EQ(desktop["activeTileId"], "d1");
  EXPECT_GT(desktop["updatedMs"].get<std::int64_t>(), 3);

  Json m1 = stored("m1");
  EXPECT_EQ(m1["tiles"], Json::array());
  EXPECT_TRUE(m1["activeTileId"].is_null());
  EXPECT_FALSE(m1.contains("desktop"));
  // The view objects of m1 are emptied, with the stray zz gone as well, but "odd" is no object and
  // keeps its value.
  EXPECT_EQ(m1["layouts"], Json::parse(R"({"desktop": {}, "main": {}, "odd": 4})"));
  EXPECT_EQ(m1["name"], "M");
  EXPECT_EQ(test::read_file(board_file("empty")),
            empty_before);  // an empty member stays as it was, mark and all

  EXPECT_FALSE(fs::exists(members()));
  EXPECT_EQ(test::read_file(marker()), members_before);
  auto baks = backups();
  ASSERT_EQ(baks.size(), 1u);
  std::map<std::string, std::string> backed_up;
  for (const auto& e : fs::directory_iterator(baks[0]))
    backed_up[e.path().filename()] = test::read_file(e.path());
  // In the backup the list goes by another name, because desktop.json there is already the copy of
  // the desktop board.
  boards_before["desktop.json.members"] = members_before;
  EXPECT_EQ(backed_up, boards_before);

  // Done once: a later start changes nothing.
  const std::string desktop_after = test::read_file(board_file("desktop"));
  // This board is marked, so without the marker file the list would be rebuilt from it and t9
  // merged.
  put_board("m3", {{"id", "m3"}, {"desktop", true}, {"tiles", {{{"id", "t9"}}}}});
  run_again();
  EXPECT_EQ(test::read_file(board_file("desktop")), desktop_after);
  EXPECT_FALSE(fs::exists(members()));
  EXPECT_EQ(backups().size(), 1u);
}

// Without a list or a marker the list is rebuilt from the marked boards, oldest first, then merged.
TEST_F(Migration, RebuildsTheListFromMarkedBoards) {
  // b3 has no createdMs and comes before the boards with 20; b1 and b2 tie there and follow their
  // ids, which gives b3, b1, b2. The string "true" does not count as a mark, and "badid" is left
  // out for the id inside its document, as its file name alone would pass.
  put_board("b2", {{"id", "b2"}, {"desktop", true}, {"createdMs", 20}, {"tiles", {{{"id", "x2"}}}}});
  put_board("b1", {{"id", "b1"}, {"desktop", true}, {"createdMs", 20}, {"tiles", {{{"id", "x1"}}}}});
  put_board("b3", {{"id", "b3"}, {"desktop", true}, {"tiles", {{{"id", "x3"}}}}});
  put_board("text", {{"id", "text"}, {"desktop", "true"}, {"tiles", {{{"id", "no"}}}}});
  put_board("off", {{"id", "off"}, {"desktop", false}, {"tiles", {{{"id", "no"}}}}});
  put_board("badid", {{"id", "bad id"}, {"desktop", true}, {"tiles", {{{"id", "no"}}}}});
  start();
  EXPECT_EQ(test::read_file(marker()), "{\n  \"ids\": [\n    \"b3\",\n    \"b1\",\n    \"b2\"\n  ]\n}");
  Json desktop = stored("desktop");
  EXPECT_EQ(desktop["tiles"], Json::parse(R"([{"id": "x3"}, {"id": "x1"}, {"id": "x2"}])"));
  // No desktop board existed, so the default one was created with no active tile, and the first
  // merged tile took that place.
  EXPECT_EQ(desktop["activeTileId"], "x3");
  EXPECT_EQ(desktop["name"], "桌面画板");
  EXPECT_EQ(stored("text")["tiles"], Json::parse(R"([{"id": "no"}])"));
}

TEST_F(Migration, NothingToDo) {
  // The marker alone: nothing is read, written or copied, even with marked boards about.
  put_board("b", {{"id", "b"}, {"desktop", true}, {"tiles", {{{"id", "t"}}}}});
  test::write_file(marker(), "old");
  start();
  EXPECT_FALSE(fs::exists(board_file("desktop")));
  EXPECT_TRUE(backups().empty());
  EXPECT_EQ(test::read_file(marker()), "old");
}

TEST_F(Migration, UnusableListsAreRetiredWithoutChanges) {
  for (const char* list : {R"({"ids": ["a b", "../x"]})", "{not json", R"({"ids": [1]})", R"([])"}) {
    // The marker left by the previous round would end the next run at once, so each list starts
    // from an empty folder.
    fs::remove_all(data);
    put_board("m", {{"id", "m"}, {"desktop", true}, {"tiles", {{{"id", "t"}}}}});
    const std::string before = test::read_file(board_file("m"));
    test::write_file(members(), list);
    run_again();
    EXPECT_FALSE(fs::exists(members())) << list;
    EXPECT_EQ(test::read_file(marker()), list);
    // An unusable list does not fall back to marked boards: m is marked and still keeps its tile.
    EXPECT_EQ(test::read_file(board_file("m")), before) << list;
    EXPECT_FALSE(fs::exists(board_file("desktop"))) << list;
  }
}

TEST_F(Migration, UnusableDesktopBoardKeepsTheListForTheNextStart) {
  put_board("m", {{"id", "m"}, {"desktop", true}, {"tiles", {{{"id", "t"}}}}});
  test::write_file(members(), R"({"ids": ["m"]})");
  // With no object to merge into, the run stops before it touches m. The list stays and no marker
  // appears, which is why the second round can run again without any reset.
  for (const char* desktop : {"{broken", "[1]"}) {
    test::write_file(board_file("desktop"), desktop);
    run_again();
    EXPECT_TRUE(fs::exists(members())) << desktop;
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_EQ(stored("m")["tiles"], Json::parse(R"([{"id": "t"}])"));
  }
  // A null desktop board counts as an empty one.
  test::write_file(board_file("desktop"), "null");
  run_again();
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_EQ(stored("desktop")["tiles"], Json::parse(R"([{"id": "t"}])"));
}

TEST_F(Migration, DesktopBoardWithoutLayoutsKeepsTheMembersRectangles) {
  // The board has no "layouts", so the object is made on the way and holds just the "desktop"
  // view. The member m carries no mark; being listed is enough.
  put_board("desktop", {{"id", "desktop"}, {"tiles", Json::array()}});
  put_board("m", {{"id", "m"}, {"tiles", {{{"id", "t"}}}}, {"layouts", {{"desktop", {{"t", {{"x", 5}}}}}}}});
  test::write_file(members(), R"({"ids": ["m"]})");
  start();
  EXPECT_EQ(stored("desktop")["layouts"], Json::parse(R"({"desktop": {"t": {"x": 5}}})"));
}

}  // namespace
}  // namespace kelo::boards::testing
