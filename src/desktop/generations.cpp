/*
 * Answers references into the process-wide record, so that all callers count on the same two
 * atomics.
 */
#include "desktop/generations.hpp"

#include "desktop/process_wide.hpp"

namespace kelo::desktop {

std::atomic<std::uint64_t>& bounds_generation() {
  return process_wide().bounds_generation;
}

std::atomic<std::uint64_t>& desktop_generation() {
  return process_wide().desktop_generation;
}

}  // namespace kelo::desktop
