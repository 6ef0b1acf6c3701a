#include <gtest/gtest.h>

#include "host/launch_switches.hpp"

namespace kelo::host {
namespace {

TEST(LaunchSwitches, WholeExactArgumentsAfterTheProgramPath) {
  struct Case {
    std::vector<std::string> args;
    bool new_tile;
    bool desktop;
  };
  const Case cases[] = {
      {{"kelo"}, false, false},
      {{"kelo", "--new-tile-at"}, true, false},
      {{"kelo", "x", "--desktop"}, false, true},
      {{"--desktop"}, false, false},  // the program's path itself never counts
      {{"kelo", "--new-tile-at=1"}, false, false},
      {{"kelo", "--NEW-TILE-AT"}, false, false},
      {{"kelo", "--desktop "}, false, false},
      {{"kelo", " --desktop"}, false, false},
      {{"kelo", "--desktop", "--new-tile-at"}, true, true},
      {{}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_launch_switch(c.args, kNewTileSwitch), c.new_tile);
    EXPECT_EQ(has_launch_switch(c.args, kDesktopSwitch), c.desktop);
  }
}

}  // namespace
}  // namespace kelo::host
