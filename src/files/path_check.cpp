/*
 * Checks the text of a path alone, without asking the file system.
 */
#include "files/path_check.hpp"

#include <cerrno>

namespace kelo::files {

bool holds_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

int path_refusal(std::string_view path) {
  // The empty test comes first because front() needs a character.
  if (path.empty() || path.front() != '/' || holds_nul(path)) return EINVAL;
  return 0;
}

}  // namespace kelo::files
