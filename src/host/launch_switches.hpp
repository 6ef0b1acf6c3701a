#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kelo::host {

inline constexpr std::string_view kDesktopSwitch = "--desktop";
inline constexpr std::string_view kNewTileSwitch = "--new-tile-at";

// Whether any argument after the program's path is exactly switch_name.
bool has_launch_switch(const std::vector<std::string>& args, std::string_view switch_name);

}  // namespace kelo::host
