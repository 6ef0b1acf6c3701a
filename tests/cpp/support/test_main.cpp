// Every test process gets its own HOME and XDG folders, so that nothing touches the real user's files.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "framework/runtime.hpp"

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/kelo-test-XXXXXX";
  const char* root = mkdtemp(tmpl);
  if (!root) return 2;
  const std::string base = root;
  for (const auto& [var, sub] : {std::pair{"HOME", "home"},
                                 {"XDG_CONFIG_HOME", "home/.config"},
                                 {"XDG_DATA_HOME", "home/.local/share"},
                                 {"XDG_CACHE_HOME", "home/.cache"},
                                 {"XDG_STATE_HOME", "home/.local/state"},
                                 {"XDG_RUNTIME_DIR", "runtime"}}) {
    const std::string path = base + "/" + sub;
    std::filesystem::create_directories(path);
    setenv(var, path.c_str(), 1);
  }
  std::filesystem::permissions(base + "/runtime", std::filesystem::perms::owner_all);
  setenv("KELO_TEST_ROOT", base.c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  kelo::fw::set_ui_thread();
  // UI-only code checks its thread in the test program whether or not the test hooks are on.
  kelo::core::enable_ui_thread_checks();
  g_main_context_acquire(g_main_context_default());
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return result;
}
