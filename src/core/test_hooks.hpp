#pragma once
// Test-only behaviour (fake clipboards and menus, test feeds, failure switches) exists only while the
// environment variable KELO_TEST_HOOKS is exactly "1"; without it every hook is inert.
#include <cstdlib>
#include <string_view>

namespace kelo::core {

inline bool test_hooks_enabled() {
  const char* value = std::getenv("KELO_TEST_HOOKS");
  return value && std::string_view(value) == "1";
}

}  // namespace kelo::core
