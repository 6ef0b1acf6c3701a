#pragma once
// System error texts as the program shows them: the system's message, then " (os error N)". The message is
// Chinese from our own table, so it reads the same whatever locale the process runs under and whatever
// message catalogues the machine has.
#include <exception>
#include <string>
#include <system_error>

namespace kelo::core {

std::string os_error_message(int err);  // the message alone, without the code
std::string os_error_text(int err);
std::string last_os_error_text();  // from errno
inline std::string os_error_text(const std::error_code& ec) {
  return os_error_text(ec.value());
}
// A caught exception as the user reads it: a system error (a filesystem_error among them) by its errno, like
// every other system error; anything else by its own text.
std::string exception_text(const std::exception& e);

}  // namespace kelo::core
