#include "platform/current_exe.hpp"

#include <unistd.h>
#include <cerrno>

namespace kelo::platform {

std::expected<std::string, int> current_exe_path() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::unexpected(errno);
    // readlink does not say whether it cut the name short; a full buffer may have, so try a larger one.
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    if (buf.size() >= (1u << 20)) return std::unexpected(ENAMETOOLONG);
    buf.resize(buf.size() * 2);
  }
}

}  // namespace kelo::platform
