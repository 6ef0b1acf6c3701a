// Bringing desktop tiles that lie outside every monitor back onto the monitors.
#include "desktop/tile_recovery.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

Json rect(int x, int y, int w, int h) {
  return {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

// The rectangles are keyed by tile id, while tile_ids alone fills the tile list. With the default
// empty list every rectangle is a leftover without a tile, and recovery has to handle those too.
Json board_with(const Json& rects, const Json& tile_ids = Json::array()) {
  Json doc = {{"id", "desktop"}, {"tiles", Json::array()}, {"layouts", {{"desktop", rects}}}};
  for (const auto& id : tile_ids)
    doc["tiles"].push_back({{"id", id}});
  return doc;
}

TEST(RecoverRects, PlacesHiddenRectanglesOnTheGridAndLeavesVisibleOnes) {
  const UnionRect u{0, 0, 1920, 1080};
  struct Case {
    const char* name;
    Json rects;
    std::uint64_t moved;
    Json expected;
  };
  // Overlap must be more than zero: -400 + 400 ends exactly at the union's edge and is moved,
  // while -399 and -299 leave one pixel visible and stay. Free spots are tried from (16, 16) in
  // steps of 16, so next to a tile ending at 100 the first free x is 112. The width limit is 1920
  // - 32 = 1888.
  const Case cases[] = {
      {"touching the left edge counts as outside",
       {{"a", rect(-400, 100, 400, 300)}},
       1,
       {{"a", rect(16, 16, 400, 300)}}},
      {"partly visible stays", {{"a", rect(-399, -299, 400, 300)}}, 0, {{"a", rect(-399, -299, 400, 300)}}},
      {"too wide is narrowed to the union less 32",
       {{"a", rect(5000, 0, 3000, 200)}},
       1,
       {{"a", rect(16, 16, 1888, 200)}}},
      {"skips the spot of a visible tile",
       {{"a", rect(0, 0, 100, 100)}, {"b", rect(3000, 3000, 50, 50)}},
       1,
       {{"a", rect(0, 0, 100, 100)}, {"b", rect(112, 16, 50, 50)}}},
      {"fractions round half away from zero",
       {{"a", {{"x", -2000.5}, {"y", 0}, {"w", 10.5}, {"h", 9.4}}}},
       1,
       {{"a", rect(16, 16, 11, 9)}}},
      {"w of 0 or a missing h is ignored",
       {{"a", rect(-900, 0, 0, 10)}, {"b", {{"x", -900}, {"y", 0}, {"w", 10}}}},
       0,
       {{"a", rect(-900, 0, 0, 10)}, {"b", {{"x", -900}, {"y", 0}, {"w", 10}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json doc = board_with(c.rects);
    // The document is changed in place and the answer counts the moved rectangles; comparing the
    // whole layout then proves that the others kept their values.
    EXPECT_EQ(recover_tile_rects(doc, u), c.moved);
    EXPECT_EQ(doc["layouts"]["desktop"], c.expected);
  }
}

TEST(RecoverRects, ANarrowUnionMakesOnePixelTilesAndAFullOneLeavesTheRest) {
  Json narrow = board_with({{"a", rect(100, 0, 300, 50)}});
  // 20 - 32 is negative, so the width stops at 1. The usual margin of 16 gives way too: x is (20 -
  // 1) / 2, rounded down to 9.
  EXPECT_EQ(recover_tile_rects(narrow, {0, 0, 20, 1080}), 1u);
  EXPECT_EQ(narrow["layouts"]["desktop"]["a"], rect(9, 16, 1, 50));

  // Room for two 900-wide tiles side by side on a 1900 × 500 union; the third keeps its rectangle.
  Json full = board_with(
      {{"t1", rect(5000, 0, 900, 460)}, {"t2", rect(6000, 0, 900, 460)}, {"t3", rect(7000, 0, 900, 460)}},
      {"t3", "t2", "t1"});
  EXPECT_EQ(recover_tile_rects(full, {0, 0, 1900, 500}), 2u);
  // Places are given in the order of the tile list, t3 first, not in the order of the layout. The
  // second tile starts at 928, the first step of 16 past 916, and ends at 1828. A row below would
  // start past 476 and not fit into a height of 500.
  EXPECT_EQ(full["layouts"]["desktop"]["t3"], rect(16, 16, 900, 460));
  EXPECT_EQ(full["layouts"]["desktop"]["t2"], rect(928, 16, 900, 460));
  EXPECT_EQ(full["layouts"]["desktop"]["t1"], rect(5000, 0, 900, 460));
}

class RecoverTest : public DesktopTest {};

TEST_F(RecoverTest, CommandMovesTilesAndLeftoversThenSavesAndAnnounces) {
  set_monitors(Json::parse(R"([{"x":0,"y":0,"width":1920,"height":1080,"primary":true}])"));
  // The leftover is written first in the layout and still has to be placed after the listed tile.
  Json doc = board_with({{"gone", rect(-3000, 0, 200, 200)}, {"t1", rect(2500, 0, 200, 200)}}, {"t1"});
  doc["updatedMs"] = INT64_MAX;
  write_text(data / "boards" / "desktop.json", doc.dump());

  Answer a = bridge.invoke("desktop_recover_tiles");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value, 2);
  const Json saved = Json::parse(read_text(data / "boards" / "desktop.json"));
  // The tile first, then the rectangle a deleted tile left behind.
  EXPECT_EQ(saved["layouts"]["desktop"]["t1"], rect(16, 16, 200, 200));
  // The tile at 16 ends at 216, and the next step of 16 is 224.
  EXPECT_EQ(saved["layouts"]["desktop"]["gone"], rect(224, 16, 200, 200));
  EXPECT_EQ(saved["updatedMs"], INT64_MAX);  // saturates instead of wrapping
  bridge.pump_until([&] { return !bridge.events().empty(); }, std::chrono::seconds(2));
  auto events = bridge.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "board://changed");
  // The announcement names only the layout, since no tile's content has changed.
  EXPECT_EQ(events[0].payload["domains"], Json::array({"layout:desktop"}));

  // Nothing outside any more: 0, and the document is not written again.
  const auto before = fs::last_write_time(data / "boards" / "desktop.json");
  a = bridge.invoke("desktop_recover_tiles");
  EXPECT_EQ(a.value, 0);
  // An unchanged modification time shows that the file was not rewritten, which equal content
  // alone would not prove.
  EXPECT_EQ(fs::last_write_time(data / "boards" / "desktop.json"), before);
}

TEST_F(RecoverTest, AnswersZeroWithoutABoardMonitorsOrLayouts) {
  // First there is no board file at all, then a board without layouts; both answer 0 instead of an
  // error.
  EXPECT_EQ(bridge.invoke("desktop_recover_tiles").value, 0);
  write_text(data / "boards" / "desktop.json", R"({"id":"desktop","tiles":[]})");
  EXPECT_EQ(bridge.invoke("desktop_recover_tiles").value, 0);
  write_text(data / "boards" / "desktop.json", board_with({{"a", rect(-900, 0, 10, 10)}}).dump());
  // The rectangle at -900 lies outside this 100 × 100 monitor and would be moved if the list could
  // be read. The failure entry beside the list is what keeps the answer at 0.
  edit_shell([](Json& s) {
    s["monitors"] = Json::array({{{"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}}});
    s["failures"]["monitors"] = "gone";
  });
  EXPECT_EQ(bridge.invoke("desktop_recover_tiles").value, 0);
}

}  // namespace
}  // namespace kelo::desktop::testing
