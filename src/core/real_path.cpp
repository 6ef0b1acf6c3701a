/*
 * Wraps realpath, which allocates its result here; the holder frees it once the string has its
 * copy.
 */
#include "core/real_path.hpp"

#include <cerrno>
#include <cstdlib>

#include "core/c_ptr.hpp"

namespace kelo::core {

std::expected<std::string, int> real_path(const std::string& path) {
  const CPtr<char, std::free> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return std::unexpected(errno);
  return std::string(resolved.get());
}

}  // namespace kelo::core
