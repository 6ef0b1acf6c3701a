#pragma once
// The programs that hold a path open, as a failure record names them (the process lookup of the shell
// integration).
#include <string>
#include <vector>

#include "shell/lockers.hpp"

namespace kelo::files {

using shell::PathLocker;

// The lockers of one path, by ascending process id.
std::vector<PathLocker> lockers_of(const std::string& path);

}  // namespace kelo::files
