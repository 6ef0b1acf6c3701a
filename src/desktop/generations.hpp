#pragma once
// The generation counters that end the desktop layer's watchers: a watcher is started with the value right
// after its counter's increase and ends at its next check once the counter differs. They are process-wide
// records (desktop/process_wide.hpp says why).
#include <atomic>
#include <cstdint>

namespace kelo::desktop {

std::atomic<std::uint64_t>& bounds_generation();
std::atomic<std::uint64_t>& desktop_generation();

// Increases the counter and answers the new value, for the watcher about to start.
inline std::uint64_t next_generation(std::atomic<std::uint64_t>& counter) {
  return counter.fetch_add(1) + 1;
}

}  // namespace kelo::desktop
