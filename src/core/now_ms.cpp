/*
 * Reads the system clock, which can be set back, so a later call may return less.
 */
#include "core/now_ms.hpp"

#include <chrono>

namespace kelo::core {

std::int64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // The cast truncates toward zero: 1999 microseconds give 1.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace kelo::core
