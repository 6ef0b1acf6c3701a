#pragma once
// System error texts as the program shows them: the system's message, then " (os error N)".
#include <string>
#include <system_error>

namespace kelo::core {

std::string os_error_text(int err);
std::string last_os_error_text();  // from errno
inline std::string os_error_text(const std::error_code& ec) {
  return os_error_text(ec.value());
}

}  // namespace kelo::core
