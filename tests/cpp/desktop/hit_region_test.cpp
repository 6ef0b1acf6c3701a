// The page's clickable rectangles turned into the desktop window's input region.
#include <memory>
#include <vector>

#include "desktop/hit_region.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

// Follows the page's rectangles from physical screen pixels to the window's input region. The
// WindowInputRects tests call the conversion directly, and the table among them compares JSON
// arrays of x, y, width and height, so that a failure prints readable numbers. The HitRectsTest
// ones go through the desktop_set_hit_rects command, where the rectangles arrive as JSON and the
// outcome is read from the emulated window's state or from the error text.
Json region_json(const std::vector<platform::InputRect>& rects) {
  Json out = Json::array();
  for (const auto& r : rects)
    out.push_back({r.x, r.y, r.width, r.height});
  return out;
}

TEST(WindowInputRects, AreWindowRelativeClippedAndWithoutEmptyOnes) {
  struct Case {
    const char* name;
    std::vector<PhysicalRect> rects;
    const char* expected;
  };
  // The window sits at (-1920, -200) with 4480 × 1640 physical pixels.
  const Case cases[] = {
      {"none", {}, "[]"},
      {"at the window's corner", {{-1920, -200, 10, 20}}, "[[0,0,10,20]]"},
      {"empty and negative dropped", {{0, 0, 0, 5}, {0, 0, 5, -1}, {0, 0, -3, -3}}, "[]"},
      {"clipped at the top-left", {{-1930, -210, 20, 20}}, "[[0,0,10,10]]"},
      {"clipped at the bottom-right", {{2550, 1430, 100, 100}}, "[[4470,1630,10,10]]"},
      {"wholly outside", {{5000, 0, 10, 10}, {-3000, 0, 100, 10}}, "[]"},
      {"overlapping kept both",
       {{0, 0, 100, 100}, {50, 50, 100, 100}},
       "[[1920,200,100,100],[1970,250,100,100]]"},
      {"extremes need 64 bits",
       {{2147483647, 2147483647, 2147483647, 2147483647},
        {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}},
       "[[0,0,1919,199]]"},
  };
  // The window's corner is subtracted and the rest is cut to the window. (2550, 1430, 100, 100)
  // becomes 4470 and 1630, with 10 pixels left to 4480 and to 1640. In the last case the second
  // rectangle ends at -2147483648 + 2147483647 = -1, which is 1919 from the window's left edge and
  // 199 from its top; the first starts beyond the window and drops out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(region_json(window_input_rects(-1920, -200, 4480, 1640, c.rects)), Json::parse(c.expected));
  }
}

TEST(WindowInputRects, StayWithinTheSixteenBitsOfTheShapeProtocol) {
  auto rects = window_input_rects(0, 0, 100000, 100000, {{30000, 30000, 50000, 50000}});
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].x, 30000);
  // The right edge stops at the largest signed 16-bit value, 30000 + 2767 = 32767, although the
  // window has room for the full 50000.
  EXPECT_EQ(rects[0].width, 2767);
}

class HitRectsTest : public DesktopTest {};

TEST_F(HitRectsTest, SetsTheCallingWindowsRegionFromBothRectForms) {
  // The monitor starts at x = -100 and so does the window: screen x -100 becomes 0 and screen x 0
  // becomes 100. The extra z member is ignored.
  set_monitors(Json::parse(R"([{"name":"A","x":-100,"y":0,"width":800,"height":600,"primary":true}])"));
  put_desktop_board(1);
  ASSERT_EQ(bridge.invoke("open_desktop_window").value, true);
  bridge.capture("desktop");
  const Answer set = bridge.invoke(
      "desktop_set_hit_rects",
      {{"rects", Json::parse(R"([{"x":-100,"y":0,"width":50,"height":40,"z":1},[0,10,5,5]])")}}, "desktop");
  EXPECT_TRUE(set.ok) << set.error();
  EXPECT_EQ(window_state()["input_region"], Json::parse(R"([{"x":0,"y":0,"width":50,"height":40},
                                                           {"x":100,"y":10,"width":5,"height":5}])"));
}

TEST_F(HitRectsTest, RefusesIllFormedRects) {
  // In turn: no height, three numbers for four, a fraction, and an object where the list should
  // be.
  for (const char* rects : {R"([{"x":1,"y":2,"width":3}])", R"([[1,2,3]])",
                            R"([{"x":1.5,"y":2,"width":3,"height":4}])", R"({"x":1})"}) {
    SCOPED_TRACE(rects);
    Answer a = bridge.invoke("desktop_set_hit_rects", {{"rects", Json::parse(rects)}});
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.error().find("rects"), std::string::npos) << a.error();
  }
  // Leaving the argument out is an error as well, not a request for an empty region.
  EXPECT_FALSE(bridge.invoke("desktop_set_hit_rects").ok);
}

}  // namespace
}  // namespace kelo::desktop::testing
