#include "host/launch_switches.hpp"

#include <algorithm>

namespace kelo::host {

bool has_launch_switch(const std::vector<std::string>& args, std::string_view switch_name) {
  if (args.empty()) return false;
  return std::any_of(args.begin() + 1, args.end(), [&](const std::string& a) { return a == switch_name; });
}

}  // namespace kelo::host
