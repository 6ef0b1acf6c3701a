// The host's own commands, in the order of the command table: they come before the four subsystems', the
// test hooks after them.
#include "core/test_hooks.hpp"
#include "host/autostart.hpp"
#include "host/settings_commands.hpp"
#include "host/subsystem.hpp"
#include "host/system_commands.hpp"
#include "host/test_hooks.hpp"
#include "host/window_commands.hpp"

namespace kelo::host {

fw::CommandList host_commands() {
  using fw::CommandClass;
  return {
      {"show_main_window", CommandClass::Inline, cmd_show_main_window},
      {"double_click_time", CommandClass::Inline, cmd_double_click_time},
      // Read in the writes' sequence: a page reloaded right after a change reads that change.
      {"settings_get", CommandClass::Async, cmd_settings_get, "settings.json"},
      {"settings_set", CommandClass::Async, cmd_settings_set, "settings.json"},
      {"autostart_get", CommandClass::Sync, cmd_autostart_get},
      {"autostart_set", CommandClass::Sync, cmd_autostart_set},
      {"empty_recycle_bin", CommandClass::Async, cmd_empty_recycle_bin},
      {"open_windows_settings", CommandClass::Async, cmd_open_windows_settings},
  };
}

fw::CommandList test_hook_commands() {
  if (!core::test_hooks_enabled()) return {};
  using fw::CommandClass;
  return {
      {"test_emit", CommandClass::Inline, cmd_test_emit},
      {"test_window_state", CommandClass::Inline, cmd_test_window_state},
      {"test_answer_later", CommandClass::Async, cmd_test_answer_later},
      {"test_print", CommandClass::Inline, cmd_test_print},
  };
}

}  // namespace kelo::host
