#pragma once
#include <cstdint>

namespace kelo::core {

// Wall-clock milliseconds since 1970; 0 for any time before 1970.
std::int64_t now_ms();

}  // namespace kelo::core
