/*
 * Checks the command that applies a partial change to one stored board and answers with the new
 * revision. The tests are mostly tables: a row places a board file or none, sends a patch through
 * the bridge, and compares the answer, the stored document and the domains named in the change
 * notice. Rows that write use a board id of their own, so a revision written by one cannot affect
 * the next. Rows that must be refused can share a board, as its bytes may not change.
 */
#include <limits>
#include <set>

#include "boards/patch.hpp"
#include "boards_fixture.hpp"
#include "core/errors.hpp"

namespace kelo::boards::testing {
namespace {

using BoardPatchTest = BoardsTest;

TEST_F(BoardPatchTest, RevisionIsTheLargerOfRevAndStoredPlusOne) {
  start();
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The result is the larger of rev and stored + 1: 100 with 5 gives 101, 100 with 500 gives 500.
  // A missing file or an unreadable revision counts as 0 and so leads to at least 1, but a real
  // negative one is kept, so -10 with -20 gives -9.
  const struct {
    Json stored;  // null: no file
    Json rev;     // null: no rev in the patch
    std::int64_t expected;
  } cases[] = {
      {{{"updatedMs", 100}}, 5, 101},
      {{{"updatedMs", 100}}, 500, 500},
      {nullptr, 7, 7},
      {nullptr, nullptr, 1},
      {nullptr, -20, 1},
      {{{"updatedMs", -10}}, -20, -9},
      {{{"updatedMs", "x"}}, nullptr, 1},
      {{{"updatedMs", max}}, 3, max},  // saturates instead of wrapping to the smallest value
      {{{"updatedMs", max - 1}}, nullptr, max},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "r" + std::to_string(n++);
    if (!c.stored.is_null()) put_board(id, c.stored);
    Json patch = Json::object();
    // The key is left out rather than sent as null, because a null rev is refused as a wrong type.
    if (!c.rev.is_null()) patch["rev"] = c.rev;
    auto answer = bridge.invoke("board_patch", {{"id", id}, {"patch", patch}});
    ASSERT_TRUE(answer.ok) << id << " " << answer.error();
    EXPECT_EQ(answer.value, c.expected) << id;
    EXPECT_EQ(stored(id)["updatedMs"], c.expected) << id;
    // Neither the stored documents nor the patches here hold an id; the write adds the one the
    // command was called with.
    EXPECT_EQ(stored(id)["id"], id);
  }
  settle();
  auto events = changes();
  // An empty patch is written and announced as well, so there is one notice per row, with an empty
  // domain list when no content was named.
  ASSERT_EQ(events.size(), std::size(cases));
  EXPECT_EQ(events[0].payload, Json::parse(R"({"id": "r0", "reason": "saved", "rev": 101, "domains": []})"));
}

TEST_F(BoardPatchTest, DomainsAndMerging) {
  start();
  // The base holds awkward values on purpose: an id that differs from the file's, a view that is
  // not an object, a number for viewSizes and an unknown key. What a patch does not concern must
  // come through unchanged.
  const Json base = Json::parse(R"({
    "id": "other", "name": "Old", "activeTileId": "t2", "desktop": true, "desktopBounds": {"w": 1},
    "tiles": [{"id": "t1"}, {"id": "t2"}],
    "layouts": {"main": {"t1": {"x": 1}, "t2": {"x": 2}}, "board": {"t2": {}}, "desktop": {"t1": {}},
                "side": 5},
    "viewSizes": 3, "extra": {"kept": [1]}})");
  // A name is trimmed, the wide space U+3000 included, and a blank one is ignored. A new tile list
  // drops the rectangles of tiles it lacks: without t2, both "main" and "board" lose that entry.
  // The rectangles of a layout replace the whole view and are not held against the tiles, so "q"
  // stays beside an empty list. A size also removes desktopBounds in the desktop row, while a null
  // size leaves viewSizes at 3.
  const struct {
    const char* patch;
    std::vector<std::string> domains;
    const char* changes;  // a merge patch of base (null removes); id, updatedMs and desktop aside
  } cases[] = {
      {R"({})", {}, R"({})"},
      {R"({"name": "   "})", {}, R"({})"},
      {R"({"name": "\u3000 New \n"})", {"name"}, R"({"name": "New"})"},
      {R"({"tiles": [{"id": "t1"}, 3, {"id": 9}], "activeTileId": "zz"})",
       {"content"},
       R"({"tiles": [{"id": "t1"}, 3, {"id": 9}], "activeTileId": "zz",
           "layouts": {"main": {"t2": null}, "board": {"t2": null}}})"},
      {R"({"name": "N", "tiles": [], "layout": {"view": "desktop", "rects": {"q": 1}, "size": {"w": 1280, "h": 720, "d": 1}}})",
       {"name", "content", "layout:desktop"},
       R"({"name": "N", "tiles": [],
           "layouts": {"main": {"t1": null, "t2": null}, "board": {"t2": null}, "desktop": {"t1": null, "q": 1}},
           "viewSizes": {"desktop": {"w": 1280, "h": 720, "d": 1}}, "desktopBounds": null})"},
      {R"({"layout": {"view": "main", "rects": {}, "size": null}})",
       {"layout:main"},
       R"({"layouts": {"main": {"t1": null, "t2": null}}})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "d" + std::to_string(n++);
    put_board(id, base);
    auto answer = bridge.invoke("board_patch", {{"id", id}, {"patch", Json::parse(c.patch)}});
    ASSERT_TRUE(answer.ok) << c.patch << " " << answer.error();
    Json expected = base;
    // In a merge patch null deletes a key, so this table cannot describe a key that is stored as
    // null; the cleared active tile is therefore tested on its own below.
    expected.merge_patch(Json::parse(c.changes));
    expected["id"] = id;
    // The base has no updatedMs and the patches name no rev, so each first write gives 1.
    expected["updatedMs"] = 1;
    // The desktop mark goes with any patch, even the empty one.
    expected.erase("desktop");
    EXPECT_EQ(stored(id), expected) << c.patch;
    // Settling within the loop makes the last notice the one that belongs to this row.
    settle();
    EXPECT_EQ(changes().back().payload["domains"], Json(c.domains)) << c.patch;
  }
  // Without the key the active tile stays; null clears it.
  EXPECT_EQ(stored("d0")["activeTileId"], "t2");
  put_board("cleared", base);
  ASSERT_TRUE(bridge.invoke("board_patch", {{"id", "cleared"}, {"patch", {{"activeTileId", nullptr}}}}).ok);
  // Presence is checked apart from the value, since reading an absent key could give null as well.
  EXPECT_TRUE(stored("cleared").contains("activeTileId"));
  EXPECT_TRUE(stored("cleared")["activeTileId"].is_null());
  settle();
  EXPECT_EQ(changes().back().payload["domains"], Json::parse(R"(["content"])"));
}

TEST_F(BoardPatchTest, RefusedPatchesLeaveTheFileAsItWas) {
  start();
  put_board("b", Json::parse(R"({"id": "b", "updatedMs": 3, "tiles": []})"));
  const std::string before = test::read_file(board_file("b"));
  // The first rows have the right types but break a rule of the patch; those with "invalid args"
  // fail earlier, while the arguments are decoded. In the first row the braces build the object
  // {"id": "t"}; one more pair, as used elsewhere, would make it an array of one tile. A width of
  // 0 fails like a missing one, and 9223372036854775808 is one above the largest signed value.
  const struct {
    Json patch;
    std::string error;
  } cases[] = {
      {{{"tiles", {{"id", "t"}}}}, "tiles 必须是数组"},
      {{{"activeTileId", 3}}, "activeTileId 必须是字符串或 null"},
      {{{"layout", {{"view", "side"}, {"rects", Json::object()}}}}, "未知的布局视图: side"},
      {{{"layout", {{"view", "main"}, {"rects", nullptr}}}}, "布局必须是对象"},
      {{{"layout", {{"view", "main"}, {"rects", Json::object()}, {"size", {{"w", 0}, {"h", 720}}}}}},
       "布局尺寸必须是 { w, h } 正数"},
      {{{"layout", {{"view", "main"}, {"rects", Json::object()}, {"size", {{"w", 10}}}}}},
       "布局尺寸必须是 { w, h } 正数"},
      {{{"layout", {{"view", "main"}, {"rects", Json::object()}, {"size", {{"w", "10"}, {"h", 1}}}}}},
       "布局尺寸必须是 { w, h } 正数"},
      {{{"rev", 1.5}},
       "invalid args `patch` for command `board_patch`: invalid type: floating point `1.5`, expected i64"},
      {{{"rev", nullptr}},
       "invalid args `patch` for command `board_patch`: invalid type: null, expected i64"},
      {{{"rev", 9223372036854775808ull}},
       "invalid args `patch` for command `board_patch`: invalid value: integer `9223372036854775808`, "
       "expected i64"},
      {{{"name", 3}},
       "invalid args `patch` for command `board_patch`: invalid type: integer `3`, expected a string"},
      {{{"layout", {{"rects", Json::object()}}}},
       "invalid args `patch` for command `board_patch`: missing field `view`"},
      {{{"layout", {{"view", "main"}}}},
       "invalid args `patch` for command `board_patch`: missing field `rects`"},
      {"x",
       "invalid args `patch` for command `board_patch`: invalid type: string \"x\", expected struct "
       "BoardPatch"},
  };
  for (const auto& c : cases) {
    auto answer = bridge.invoke("board_patch", {{"id", "b"}, {"patch", c.patch}});
    EXPECT_EQ(answer.error(), c.error) << c.patch.dump();
  }
  EXPECT_EQ(bridge.invoke("board_patch", {{"id", "b!"}, {"patch", Json::object()}}).error(),
            "非法画板 id: b!");
  EXPECT_EQ(test::read_file(board_file("b")), before);

  // Only a missing file starts an empty board: one that is there but unreadable is reported, not replaced.
  test::write_file(board_file("broken"), "{\"tiles\": [");
  EXPECT_TRUE(bridge.invoke("board_patch", {{"id", "broken"}, {"patch", {{"name", "x"}}}})
                  .error()
                  .starts_with("解析画板失败: "));
  EXPECT_EQ(test::read_file(board_file("broken")), "{\"tiles\": [");
  // A directory under the board's file name exists but cannot be read as a file, so the error is
  // EISDIR and not the ENOENT that would start an empty board.
  fs::create_directories(board_file("dir"));
  EXPECT_EQ(bridge.invoke("board_patch", {{"id", "dir"}, {"patch", {{"name", "x"}}}}).error(),
            "读取画板失败: " + core::os_error_text(EISDIR));
  EXPECT_TRUE(fs::is_directory(board_file("dir")));
  settle();
  EXPECT_TRUE(changes().empty());
}

// A patch that names the revision its tiles were made from never overwrites a save it has not seen.
TEST_F(BoardPatchTest, BaseMustStillBeTheStoredRevision) {
  start();
  // The comparison is for equality, not order: against a stored 100, a base of 101 is refused just
  // like 99. A stored 1.5 is not a revision, so that row is applied whatever its base.
  const struct {
    Json stored;  // null: no file
    Json base;    // null: sent as null, which counts as absent
    bool applied;
  } cases[] = {
      {{{"updatedMs", 100}, {"tiles", Json::array()}}, 100, true},
      {{{"updatedMs", 100}, {"tiles", Json::array()}}, 99, false},
      {{{"updatedMs", 100}, {"tiles", Json::array()}}, 101, false},
      {{{"updatedMs", 100}, {"tiles", Json::array()}}, nullptr, true},
      // A document without a revision of its own has nothing to compare with.
      {{{"tiles", Json::array()}}, 12345, true},
      {{{"updatedMs", 1.5}, {"tiles", Json::array()}}, 1, true},
      {nullptr, 5, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "base" + std::to_string(n++);
    if (!c.stored.is_null()) put_board(id, c.stored);
    const std::string before = c.stored.is_null() ? "" : test::read_file(board_file(id));
    // A rev of 500 is above every stored revision plus one, 101 at most, so each applied row
    // answers 500.
    const Json patch = {{"rev", 500}, {"base", c.base}, {"tiles", {{{"id", "t"}}}}};
    auto answer = bridge.invoke("board_patch", {{"id", id}, {"patch", patch}});
    if (c.applied) {
      ASSERT_TRUE(answer.ok) << id << " " << answer.error();
      EXPECT_EQ(answer.value, 500) << id;
      EXPECT_EQ(stored(id)["tiles"], Json::parse(R"([{"id": "t"}])")) << id;
    } else {
      EXPECT_EQ(answer.error(), kStaleBaseText) << id;
      EXPECT_EQ(test::read_file(board_file(id)), before) << id;
    }
  }
  // Null passes for an absent base, but a fraction is a type error raised before any comparison.
  EXPECT_EQ(
      bridge.invoke("board_patch", {{"id", "base0"}, {"patch", {{"base", 1.5}}}}).error(),
      "invalid args `patch` for command `board_patch`: invalid type: floating point `1.5`, expected i64");
  settle();
  // Five rows were applied; the two stale ones and the mistyped call sent nothing.
  EXPECT_EQ(changes().size(), 5u);
}

// Every patch is applied on top of the previous write: none is lost, each gets its own revision.
TEST_F(BoardPatchTest, ConcurrentPatchesAreSerialised) {
  start();
  constexpr int kPatches = 40;
  std::vector<std::uint64_t> calls;
  for (int i = 0; i < kPatches; ++i) {
    // The calls go out without waiting for answers and carry no rev, so each must get the stored
    // revision plus one. Two patches working from the same stored state would answer with the same
    // number.
    calls.push_back(bridge.invoke_async(
        "board_patch",
        {{"id", "c"},
         {"patch",
          {{"layout", {{"view", i % 2 ? "main" : "board"}, {"rects", {{"r" + std::to_string(i), i}}}}}}}}));
  }
  std::set<std::int64_t> revs;
  // The condition is run again until every call has its answer, so what an unfinished round
  // gathered is cleared first.
  ASSERT_TRUE(bridge.pump_until([&] {
    revs.clear();
    for (auto id : calls) {
      auto answer = bridge.answer_for(id);
      if (!answer) return false;
      EXPECT_TRUE(answer->ok) << answer->error();
      revs.insert(answer->value.get<std::int64_t>());
    }
    return true;
  }));
  // A set drops repeats, so 40 entries from 1 to 40 mean that each revision was given out exactly
  // once. The rectangles could not show this, since each patch replaces those of its view.
  EXPECT_EQ(revs.size(), static_cast<std::size_t>(kPatches));
  EXPECT_EQ(*revs.begin(), 1);
  EXPECT_EQ(*revs.rbegin(), kPatches);
  EXPECT_EQ(stored("c")["updatedMs"], kPatches);
}

}  // namespace
}  // namespace kelo::boards::testing
