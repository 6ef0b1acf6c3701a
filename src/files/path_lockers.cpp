/*
 * Looks up one path's holders by passing a one-element list on.
 */
#include "files/path_lockers.hpp"

namespace kelo::files {

std::vector<PathLocker> lockers_of(const std::string& path) {
  return find_path_lockers({path});
}

}  // namespace kelo::files
