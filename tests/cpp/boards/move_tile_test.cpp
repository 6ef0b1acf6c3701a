/*
 * Checks the command that takes one tile out of a board file and puts it into another. Cases lay
 * out boards on disk, call move(), which goes through the bridge, and compare the stored
 * documents, the two revisions in the answer and the change notices. A move writes two files,
 * destination first, so the failure test blocks each write in turn. A refused or failed move must
 * leave both boards with their old content and send no notice.
 */
#include "boards_fixture.hpp"
#include "core/errors.hpp"
#include "core/now_ms.hpp"

namespace kelo::boards::testing {
namespace {

using MoveTile = BoardsTest;

// Each tile carries data besides its id, so comparing with this list shows that the whole tile
// moved and not just its id.
Json tiles(std::initializer_list<const char*> ids) {
  Json out = Json::array();
  for (const char* id : ids)
    out.push_back({{"id", id}, {"data", {{"kind", "folder"}}}});
  return out;
}

Answer move(TestBridge& bridge, const std::string& from, const std::string& to, const std::string& tile) {
  return bridge.invoke("board_move_tile", {{"from", from}, {"to", to}, {"tileId", tile}});
}

TEST_F(MoveTile, MovesTheTileWholeAndRepairsBothBoards) {
  // The boards are placed after start() because src bears the desktop mark: the start-up migration
  // would build a member list from it and take its tiles away.
  start();
  // The source revision lies 10,000,000 ms, not quite three hours, ahead of the clock. The new one
  // must still be higher, so it becomes future + 1, while the destination, stored at 5, gets a
  // revision no older than the present time.
  const std::int64_t future = core::now_ms() + 10'000'000;
  put_board("src",
            {{"id", "src"},
             {"tiles", tiles({"t1", "t2", "t3"})},
             {"activeTileId", "t2"},
             {"desktop", true},
             {"updatedMs", future},
             {"layouts",
              {{"main", {{"t2", {{"x", 1}}}, {"t1", {{"x", 2}}}}}, {"board", {{"t2", 1}}}, {"odd", 3}}}});
  // The destination already holds a t2 with a rectangle of its own. The arriving tile replaces it:
  // the old entry and its x of 9 go, and the new one is appended after t9 without the "old" key.
  put_board("dst", {{"id", "dst"},
                    {"tiles", Json::array({{{"id", "t2"}, {"old", true}}, {{"id", "t9"}}})},
                    {"activeTileId", "t9"},
                    {"updatedMs", 5},
                    {"layouts", {{"desktop", {{"t2", {{"x", 9}}}}}}}});
  const std::int64_t before = core::now_ms();
  auto answer = move(bridge, "src", "dst", "t2");
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["from_rev"], future + 1);
  EXPECT_GE(answer.value["to_rev"].get<std::int64_t>(), before);

  Json src = stored("src");
  EXPECT_EQ(src["tiles"], tiles({"t1", "t3"}));
  // The active tile has left, so the first of the remaining tiles takes over.
  EXPECT_EQ(src["activeTileId"], "t1");
  // The rectangle of t2 is removed from each view that is an object, whatever its value; "odd" is
  // a number and stays.
  EXPECT_EQ(src["layouts"], Json::parse(R"({"main": {"t1": {"x": 2}}, "board": {}, "odd": 3})"));
  EXPECT_FALSE(src.contains("desktop"));
  EXPECT_EQ(src["updatedMs"], answer.value["from_rev"]);

  Json dst = stored("dst");
  EXPECT_EQ(dst["tiles"], Json::parse(R"([{"id": "t9"}, {"id": "t2", "data": {"kind": "folder"}}])"));
  EXPECT_EQ(dst["activeTileId"], "t9");
  EXPECT_EQ(dst["layouts"], Json::parse(R"({"desktop": {}})"));
  EXPECT_EQ(dst["updatedMs"], answer.value["to_rev"]);

  settle();
  auto events = changes();
  ASSERT_EQ(events.size(), 2u);
  // The notice for the source comes first, although the destination is the file written first.
  EXPECT_EQ(events[0].payload,
            Json({{"id", "src"}, {"reason", "saved"}, {"rev", future + 1}, {"domains", {"content"}}}));
  EXPECT_EQ(events[1].payload["id"], "dst");
  EXPECT_EQ(events[1].payload["rev"], answer.value["to_rev"]);
}

TEST_F(MoveTile, ActiveTileOfTheDestination) {
  start();
  // An absent key, null and an empty string all mean that no tile is active, so the arriving one
  // becomes active. "other" stays, even though the board has no such tile.
  const struct {
    Json active;  // "absent": no key
    Json expected;
  } cases[] = {{"absent", "m"}, {nullptr, "m"}, {"", "m"}, {"other", "other"}};
  int n = 0;
  for (const auto& c : cases) {
    // The two declarators are evaluated left to right, so both names use the same number before
    // n++ takes effect.
    const std::string from = "f" + std::to_string(n), to = "t" + std::to_string(n++);
    put_board(from, {{"tiles", tiles({"m"})}, {"activeTileId", "m"}});
    Json dest = {{"tiles", Json::array()}};
    if (c.active != "absent") dest["activeTileId"] = c.active;
    put_board(to, dest);
    ASSERT_TRUE(move(bridge, from, to, "m").ok);
    EXPECT_EQ(stored(to)["activeTileId"], c.expected) << c.active;
    EXPECT_TRUE(stored(from)["activeTileId"].is_null());  // the last tile left
    EXPECT_EQ(stored(from)["tiles"], Json::array());
  }
}

TEST_F(MoveTile, ToTheDesktopOnAFirstStartCreatesIt) {
  start();
  put_board("b", {{"id", "b"}, {"tiles", tiles({"t"})}});
  // No desktop file exists yet. Any other missing destination is an error, as the refusals below
  // show, but this one is created with its default name first.
  ASSERT_TRUE(move(bridge, "b", "desktop", "t").ok);
  Json desktop = stored("desktop");
  EXPECT_EQ(desktop["name"], "桌面画板");
  EXPECT_EQ(desktop["tiles"], tiles({"t"}));
  EXPECT_EQ(desktop["activeTileId"], "t");
  // This amounts to updatedMs >= createdMs: creating the board and adding the tile may fall in the
  // same millisecond.
  EXPECT_GT(desktop["updatedMs"].get<std::int64_t>(), desktop["createdMs"].get<std::int64_t>() - 1);
}

TEST_F(MoveTile, RefusalsTouchNoFile) {
  start();
  put_board("a", {{"tiles", tiles({"t"})}});
  put_board("notiles", {{"tiles", 3}});
  put_board("arr", Json::array());
  const std::string a_before = test::read_file(board_file("a"));
  // The rows also fix the order of the checks. "t x" is refused for its id although board b has no
  // file, and tile zz is reported as absent from the source before the destination's unusable list
  // is noticed.
  const struct {
    const char *from, *to, *tile;
    std::string error;
  } cases[] = {
      {"a", "a", "t", "不能移动到同一块画板"},
      {"a", "b", "t x", "非法的画板或格子 id"},
      {"a/", "b", "t", "非法的画板或格子 id"},
      {"a", "", "t", "非法的画板或格子 id"},
      {"missing", "a", "t", "读取画板失败: " + core::os_error_text(ENOENT)},
      {"a", "missing", "t", "读取画板失败: " + core::os_error_text(ENOENT)},
      {"notiles", "a", "t", "源画板没有格子列表"},
      {"arr", "a", "t", "源画板没有格子列表"},
      {"a", "notiles", "zz", "格子在源画板里不存在"},
      {"a", "notiles", "t", "目标画板没有格子列表"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(move(bridge, c.from, c.to, c.tile).error(), c.error) << c.from << " " << c.to << " " << c.tile;
  EXPECT_EQ(test::read_file(board_file("a")), a_before);
  EXPECT_FALSE(fs::exists(board_file("missing")));
  settle();
  EXPECT_TRUE(changes().empty());
}

// The destination is written first; when the source cannot be written the destination is put back, so the
// tile is never lost and ends where it was.
TEST_F(MoveTile, SourceWriteFailureRollsTheDestinationBack) {
  start();
  put_board("src", {{"id", "src"}, {"tiles", tiles({"t"})}, {"updatedMs", 1}});
  put_board("dst", {{"id", "dst"}, {"tiles", Json::array()}, {"updatedMs", 1}});
  const std::string src_before = test::read_file(board_file("src"));
  // Only the source's temporary name is blocked, so the destination has already been written when
  // the EISDIR error occurs and must be restored, its revision of 1 included.
  fs::create_directories(boards / "src.json.tmp" / "blocker");
  auto answer = move(bridge, "src", "dst", "t");
  EXPECT_EQ(answer.error(), core::os_error_text(EISDIR));
  EXPECT_EQ(test::read_file(board_file("src")), src_before);
  EXPECT_EQ(stored("dst"), Json::parse(R"({"id": "dst", "tiles": [], "updatedMs": 1})"));

  // A failing destination write changes nothing either.
  fs::remove_all(boards / "src.json.tmp");
  // Now the first of the two writes fails, and the source must not have been touched by then.
  fs::create_directories(boards / "dst.json.tmp" / "blocker");
  EXPECT_EQ(move(bridge, "src", "dst", "t").error(), core::os_error_text(EISDIR));
  EXPECT_EQ(test::read_file(board_file("src")), src_before);
  // This covers both attempts: even the destination that was written and put back is not
  // announced.
  settle();
  EXPECT_TRUE(changes().empty());
}

}  // namespace
}  // namespace kelo::boards::testing
