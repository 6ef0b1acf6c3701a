#pragma once
// The programs that hold a path open, as a failure record names them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace kelo::files {

struct PathLocker {
  std::uint32_t pid = 0;
  std::string name;
  std::string app_type;
  std::optional<std::string> window_title;
  std::optional<std::string> image_path;
  bool restartable = false;
  bool shutdownable = true;
  bool critical = false;
};

// The lockers of one path, by ascending process id. The process scan that finds them comes with the shell
// integration and plugs in here; until then no path has lockers, and a locked failure names no program.
std::vector<PathLocker> lockers_of(const std::string& path);

core::OrderedJson to_json(const PathLocker& locker);

}  // namespace kelo::files
