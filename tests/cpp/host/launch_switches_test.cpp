#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

TEST(StartupSwitches, ReadInOrderWithHelpEndingTheReading) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool help;
    bool version;
    bool serve;
    std::optional<int> port;
  };
  const Case cases[] = {
      {{"kelo"}, true, false, false, false, std::nullopt},
      {{"kelo", "--help"}, true, true, false, false, std::nullopt},
      {{"kelo", "-h"}, true, true, false, false, std::nullopt},
      // Help wins over whatever else the line asks, and what follows it is not read.
      {{"kelo", "--serve", "--port", "8080", "--help"}, true, true, false, true, 8080},
      {{"kelo", "--version", "-h"}, true, true, true, false, std::nullopt},
      {{"kelo", "-h", "--port", "x"}, true, true, false, false, std::nullopt},
      // A value for --port is taken whatever it looks like.
      {{"kelo", "--port", "--help"}, false, false, false, false, std::nullopt},
      {{"kelo", "--port=-h"}, false, false, false, false, std::nullopt},
      // Only the whole, exact argument is the switch.
      {{"kelo", "--HELP"}, true, false, false, false, std::nullopt},
      {{"kelo", "-help"}, true, false, false, false, std::nullopt},
      {{"kelo", "--help=1"}, true, false, false, false, std::nullopt},
      {{"kelo", "-hv"}, true, false, false, false, std::nullopt},
      {{"-h"}, true, false, false, false, std::nullopt},  // the program's path never counts
      {{"kelo", "--serve", "--port=0"}, true, false, false, true, 0},
      {{"kelo", "--port", "65536"}, false, false, false, false, std::nullopt},
      {{"kelo", "--port"}, false, false, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args)
      line += a + " ";
    SCOPED_TRACE(line);
    const auto parsed = parse_startup_switches(c.args);
    ASSERT_EQ(parsed.has_value(), c.ok);
    if (!parsed) {
      EXPECT_EQ(parsed.error(), "kelo: --port needs a number from 0 to 65535");
      continue;
    }
    EXPECT_EQ(parsed->help, c.help);
    EXPECT_EQ(parsed->version, c.version);
    EXPECT_EQ(parsed->serve, c.serve);
    EXPECT_EQ(parsed->port, c.port);
  }
}

}  // namespace
}  // namespace kelo::host
