// New-tile requests: reading the request, placing the tile under the cursor, and the poll that consumes it.
#include "core/now_ms.hpp"
#include "desktop/new_tile_poller.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

// Unknown members are tolerated, but a missing ts, a repeated key, a value one past INT32_MAX, a
// negative ts, a fraction, a short array or a leading byte order mark each make the whole request
// unreadable.
TEST(PendingTileText, ReadsTheObjectOrTheArrayAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool readable;
  };
  const Case cases[] = {
      {R"({"x":-5,"y":7,"ts":12,"extra":true})", true},
      {R"([-5,7,12])", true},
      {R"({"x":-5,"y":7})", false},
      {R"({"x":-5,"x":1,"y":7,"ts":12})", false},
      {R"({"x":2147483648,"y":7,"ts":12})", false},
      {R"({"x":1,"y":7,"ts":-1})", false},
      {R"({"x":1.5,"y":7,"ts":1})", false},
      {R"([1,2])", false},
      {"\xEF\xBB\xBF{\"x\":1,\"y\":2,\"ts\":3}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto tile = parse_pending_tile(c.text);
    EXPECT_EQ(tile.has_value(), c.readable);
    // Both readable rows carry the same triple, so one set of expectations serves them; a new
    // readable row must use -5, 7 and 12 too.
    if (tile) {
      EXPECT_EQ(tile->x, -5);
      EXPECT_EQ(tile->y, 7);
      EXPECT_EQ(tile->ts, 12u);
    }
  }
}

TEST(NewTilePlacement, KeepsTheTileInsideTheUnionInScreenPixels) {
  // The tile is pulled back until it ends 8 pixels before the far edges: 1920 - 400 - 8 = 1512 and
  // 1080 - 300 - 8 = 772. The near edges keep the same margin, which turns -50 into 8.
  UnionBounds one{{0, 0, 1920, 1080}, 1.0, {}};
  auto r = place_new_tile({1919, 1079, 0}, one);
  EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::make_tuple(1512, 772, 400, 300));
  r = place_new_tile({-50, -50, 0}, one);
  EXPECT_EQ(std::tie(r.x, r.y), std::make_tuple(8, 8));

  // A union may start at a negative x, so -1000 is a valid place and stays. Only the size is
  // scaled: 400 × 1.5 = 600 and 300 × 1.5 = 450.
  UnionBounds left{{-1920, 0, 3840, 1080}, 1.5, {}};
  r = place_new_tile({-1000, 500, 0}, left);
  EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::make_tuple(-1000, 500, 600, 450));

  // A scale of 0 would give an empty tile; the size falls back to that of scale 1.
  UnionBounds bad_scale{{0, 0, 1920, 1080}, 0.0, {}};
  r = place_new_tile({100, 100, 0}, bad_scale);
  EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::make_tuple(100, 100, 400, 300));

  // Without known bounds nothing is clamped, so even a negative x passes through.
  r = place_new_tile({-7, 9, 0}, std::nullopt);
  EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h), std::make_tuple(-7, 9, 400, 300));
}

TEST(NewTileIds, AreHexOfTheClockAndACounter) {
  // Both calls pass the same clock value, so the ids can differ only by the part after it; 255 is
  // ff in hex.
  const std::string a = new_tile_id(255);
  const std::string b = new_tile_id(255);
  EXPECT_TRUE(a.starts_with("t_ff"));
  EXPECT_NE(a, b);
}

class NewTileTest : public DesktopTest {
 public:
  // A failed ASSERT leaves only this helper, and the calling test runs on.
  void request(std::int32_t x, std::int32_t y, std::uint64_t ts) {
    ASSERT_TRUE(write_new_tile_request({x, y, ts}));
  }
  Json board() { return Json::parse(read_text(data / "boards" / "desktop.json")); }
  fs::path board_path() { return data / "boards" / "desktop.json"; }
};

TEST_F(NewTileTest, ARequestIsTakenOnceAndStaleOnesAreDropped) {
  set_takeover(false);
  // A fixed clock makes the ages exact, so the limit can be tested to the millisecond: 30000 is
  // still taken, 30001 is not. A ts later than now counts as fresh, although its age would be
  // negative.
  const std::int64_t now = 1'000'000'000;
  struct Case {
    const char* name;
    std::uint64_t ts;
    bool taken;
  };
  const Case cases[] = {
      {"30000 ms old", static_cast<std::uint64_t>(now - 30'000), true},
      {"30001 ms old", static_cast<std::uint64_t>(now - 30'001), false},
      {"from the future", static_cast<std::uint64_t>(now + 99'999), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With the board removed first, its presence after the poll shows whether this case's request
    // made a tile.
    fs::remove(board_path());
    request(100, 100, c.ts);
    take_new_tile_request(bridge.app(), now);
    // The request file goes in the stale case as well; otherwise each later poll would find it
    // again.
    EXPECT_FALSE(fs::exists(pending_new_tile_path()));
    EXPECT_EQ(fs::exists(board_path()), c.taken);
    // Nothing is left for the next poll.
    fs::remove(board_path());
    take_new_tile_request(bridge.app(), now);
    EXPECT_FALSE(fs::exists(board_path()));
  }
  // No claimed file stays behind in the data folder.
  for (const auto& entry : fs::directory_iterator(data))
    EXPECT_FALSE(entry.path().filename().string().starts_with("pending-new-tile")) << entry.path();
}

TEST_F(NewTileTest, CreatesTheBoardWithABlankActiveTileWithoutOpeningTheLayerWhenTheSettingIsOff) {
  set_takeover(false);
  set_monitors(Json::parse(R"([{"x":0,"y":0,"width":1920,"height":1080,"primary":true}])"));
  // With ts 0 this one would be dropped as stale, so the tile checked below can only come from the
  // second request.
  request(100, 7, 0);
  request(1919, 1079, static_cast<std::uint64_t>(core::now_ms()));  // replaces the first
  ::testing::internal::CaptureStderr();
  take_new_tile_request(bridge.app(), core::now_ms());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  const Json doc = board();
  ASSERT_EQ(doc["tiles"].size(), 1u);
  const Json& tile = doc["tiles"][0];
  const std::string id = tile["id"];
  // Comparing the whole object also catches a member that should not be there.
  EXPECT_EQ(tile, (Json{{"id", id},
                        {"data", {{"kind", "blank"}}},
                        {"title", nullptr},
                        {"rolledUp", false},
                        {"locked", false}}));
  EXPECT_EQ(doc["activeTileId"], id);
  EXPECT_EQ(doc["layouts"]["desktop"][id], (Json{{"x", 1512}, {"y", 772}, {"w", 400}, {"h", 300}}));
  EXPECT_FALSE(bridge.app().windows().get("desktop"));
  // The change event is delivered while the bridge is pumped, so the test waits for it, for at
  // most two seconds.
  bridge.pump_until([&] { return !bridge.events().empty(); }, std::chrono::seconds(2));
  auto events = bridge.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["id"], "desktop");
  EXPECT_EQ(events[0].payload["reason"], "saved");
}

TEST_F(NewTileTest, KeepsOtherTilesAndOpensTheLayer) {
  // The cursor at x -1000 is on the monitor with scale 1.5, and the union runs from -1920 to 1920.
  // The new tile is therefore 600 × 450 and needs no clamping.
  set_monitors(Json::parse(R"([{"x":-1920,"y":0,"width":1920,"height":1080,"scale":1.5,"primary":true},
                              {"x":0,"y":0,"width":1920,"height":1080}])"));
  write_text(
      board_path(),
      R"({"id":"desktop","tiles":[{"id":"old"}],"layouts":{"desktop":{"old":{"x":1,"y":2,"w":3,"h":4}}},"updatedMs":41})");
  request(-1000, 500, static_cast<std::uint64_t>(core::now_ms()));
  take_new_tile_request(bridge.app(), core::now_ms());
  const Json doc = board();
  ASSERT_EQ(doc["tiles"].size(), 2u);
  EXPECT_EQ(doc["tiles"][0]["id"], "old");
  // The stored stamp goes up by one from 41; it is not replaced by the clock.
  EXPECT_EQ(doc["updatedMs"], 42);
  const std::string id = doc["tiles"][1]["id"];
  EXPECT_EQ(doc["layouts"]["desktop"]["old"], (Json{{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}));
  EXPECT_EQ(doc["layouts"]["desktop"][id], (Json{{"x", -1000}, {"y", 500}, {"w", 600}, {"h", 450}}));
  // Unlike the test before, this one leaves the takeover setting as the fixture has it, and the
  // layer opens.
  EXPECT_TRUE(bridge.app().windows().get("desktop"));
}

TEST_F(NewTileTest, ABrokenBoardIsReportedAndKept) {
  write_text(board_path(), "{broken");
  request(1, 1, static_cast<std::uint64_t>(core::now_ms()));
  ::testing::internal::CaptureStderr();
  take_new_tile_request(bridge.app(), core::now_ms());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("新建桌面格子失败：")) << err;
  EXPECT_TRUE(err.ends_with("\n"));
  // The unreadable document stays byte for byte, so whatever it held can still be rescued by hand.
  // The request is consumed all the same, and the failure is not reported again at each poll.
  EXPECT_EQ(read_text(board_path()), "{broken");
  EXPECT_FALSE(fs::exists(pending_new_tile_path()));
}

}  // namespace
}  // namespace kelo::desktop::testing
