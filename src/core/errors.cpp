#include "core/errors.hpp"

#include <cerrno>

namespace kelo::core {

std::string os_error_text(int err) {
  return os_error_message(err) + " (os error " + std::to_string(err) + ")";
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

std::string exception_text(const std::exception& e) {
  // Linux's system category holds errno values, the same as the generic one.
  if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
    const std::error_category& category = system->code().category();
    if (category == std::generic_category() || category == std::system_category())
      return os_error_text(system->code().value());
  }
  return e.what();
}

}  // namespace kelo::core
