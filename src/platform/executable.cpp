/*
 * Asks the kernel through /proc, so neither argv[0] nor PATH matters; failure comes back as text,
 * not an exception.
 */
#include "platform/executable.hpp"

#include "core/errors.hpp"

namespace kelo::platform {

std::expected<std::filesystem::path, std::string> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(core::os_error_text(ec));
  return path;
}

}  // namespace kelo::platform
