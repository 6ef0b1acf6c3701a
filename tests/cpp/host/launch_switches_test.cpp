/*
 * Checks the two readers of the command line against tables of argument lists. has_launch_switch
 * only tells whether one exact argument is present, while parse_startup_switches reads from left
 * to right and yields either the parsed switches or an error text for standard error. Both pass
 * over the first argument, which is the program's path, and neither objects to arguments it does
 * not know.
 */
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
  // The near misses cover an attached value, upper case and a blank on either side. The last row
  // has no arguments at all, not even a program path, so skipping the first one must not assume
  // that it exists.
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
    // Every row is asked for both switches, so one being present must not make the other appear.
    EXPECT_EQ(has_launch_switch(c.args, kNewTileSwitch), c.new_tile);
    EXPECT_EQ(has_launch_switch(c.args, kDesktopSwitch), c.desktop);
  }
}

// What a user reads on standard error names the switch, what was given and the range it takes.
TEST(StartupSwitches, APortThatIsNoPortIsNamedWithTheRange) {
  // There are two messages. A value that is not a number from 0 to 65535 is quoted back, even when
  // it is empty as in "--port=", while a "--port" that ends the line has no value to quote and
  // gets the other text.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"kelo", "--port", "abc"}, "kelo：--port 的值“abc”不是 0 到 65535 之间的端口号"},
      {{"kelo", "--port", "99999"}, "kelo：--port 的值“99999”不是 0 到 65535 之间的端口号"},
      {{"kelo", "--port", "-1"}, "kelo：--port 的值“-1”不是 0 到 65535 之间的端口号"},
      {{"kelo", "--port", "80x"}, "kelo：--port 的值“80x”不是 0 到 65535 之间的端口号"},
      {{"kelo", "--port=", "--serve"}, "kelo：--port 的值“”不是 0 到 65535 之间的端口号"},
      {{"kelo", "--serve", "--port"}, "kelo：--port 后缺少端口号（0 到 65535）"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_startup_switches(c.args);
    // ASSERT rather than EXPECT, because error() may only be read when there is no parsed value.
    ASSERT_FALSE(parsed.has_value()) << c.error;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(StartupSwitches, ReadInOrderWithHelpEndingTheReading) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool help;
    bool version;
    bool serve;
    // Optional, so that a given port 0 differs from no port at all; the row with "--port=0"
    // expects 0 and not nullopt.
    std::optional<int> port;
  };
  // Order decides the outcome: "-h --port x" succeeds because reading stops at -h, while "--port
  // --help" fails because --port has already taken --help as its value. 65536 is the first number
  // out of range.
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
    // Names the failing row by its arguments, since the assertions below would otherwise print
    // bare true and false.
    SCOPED_TRACE(line);
    const auto parsed = parse_startup_switches(c.args);
    ASSERT_EQ(parsed.has_value(), c.ok);
    // A refused line has no switches to compare, so the false and nullopt columns of such rows are
    // mere fillers. The error must still name --port.
    if (!parsed) {
      EXPECT_TRUE(parsed.error().starts_with("kelo：--port ")) << parsed.error();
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
