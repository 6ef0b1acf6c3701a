#pragma once
// The command line. A switch counts only as a whole argument; every other argument is ignored.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::host {

inline constexpr std::string_view kDesktopSwitch = "--desktop";
inline constexpr std::string_view kNewTileSwitch = "--new-tile-at";

// Whether any argument after the program's path is exactly switch_name.
bool has_launch_switch(const std::vector<std::string>& args, std::string_view switch_name);

// What decides how this process starts, before it touches anything.
struct StartupSwitches {
  bool help = false;  // "--help" or "-h": the usage text, and nothing else
  bool version = false;
  bool serve = false;
  std::optional<int> port;  // none: the last run's port while it is free, else a free one; 0: a free one
};

// Read in order, like a getopt loop: "--help" ends the reading (what follows it is not looked at), and
// "--port" takes the next argument as its value, so "--port --help" is a port that is no number. The error
// is the line to print.
std::expected<StartupSwitches, std::string> parse_startup_switches(const std::vector<std::string>& args);

// What "kelo --help" prints.
extern const std::string_view kUsageText;

}  // namespace kelo::host
