#pragma once
// The programs that hold a path open, as a failure record names them.
#include <string>
#include <vector>

#include "files/lockers.hpp"

namespace kelo::files {

// The lockers of one path, by ascending process id.
std::vector<PathLocker> lockers_of(const std::string& path);

}  // namespace kelo::files
