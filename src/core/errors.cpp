#include "core/errors.hpp"

#include <cerrno>
#include <cstring>

namespace kelo::core {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns the message, which may or may not live in buf.
  const char* msg = strerror_r(err, buf, sizeof buf);
  std::string text = msg ? msg : "Unknown error";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text + " (os error " + std::to_string(err) + ")";
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

}  // namespace kelo::core
