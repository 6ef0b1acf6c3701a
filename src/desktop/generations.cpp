#include "desktop/generations.hpp"

namespace kelo::desktop {

// Never destroyed: detached watchers read them while the process exits.
std::atomic<std::uint64_t>& bounds_generation() {
  static auto* counter = new std::atomic<std::uint64_t>(0);
  return *counter;
}

std::atomic<std::uint64_t>& desktop_generation() {
  static auto* counter = new std::atomic<std::uint64_t>(0);
  return *counter;
}

}  // namespace kelo::desktop
