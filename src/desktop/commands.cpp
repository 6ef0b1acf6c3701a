// The commands of this subsystem, in the order of the command table.
#include <string_view>
#include <vector>

#include "core/test_hooks.hpp"
#include "desktop/icons_commands.hpp"
#include "desktop/layer_commands.hpp"
#include "desktop/subsystem.hpp"

namespace kelo::desktop {

namespace {

// The commands that write one document each run in its sequence, in the order the page sent them, as the
// settings document's writes do: unawaited saves otherwise race on the workers and an older one can land
// last. The document's read runs in the same sequence: a page reloaded right after an edit reads behind the
// old page's last saves, and would otherwise lay its tiles out from an older profile and save that one back.
constexpr std::string_view kLayoutProfiles = "desktop-layout-profiles.json";
constexpr std::string_view kLooseIcons = "desktop-loose.json";
// The shell desktop's state (its view flags, whether icons show, the icons' places) is one document too.
constexpr std::string_view kShellDesktop = "shell desktop";

}  // namespace

fw::CommandList commands() {
  using fw::CommandClass;
  fw::CommandList list = {
      {"open_desktop_window", CommandClass::Async, cmd_open_desktop_window},
      {"close_desktop_window", CommandClass::Sync, cmd_close_desktop_window},
      {"desktop_window_open", CommandClass::Sync, cmd_desktop_window_open},
      {"desktop_set_hit_rects", CommandClass::Sync, cmd_desktop_set_hit_rects},
      {"desktop_screen_bounds", CommandClass::Sync, cmd_desktop_screen_bounds},
      {"desktop_monitor_fingerprint", CommandClass::Sync, cmd_desktop_monitor_fingerprint},
      {"desktop_layout_profiles_get", CommandClass::Async, cmd_desktop_layout_profiles_get, kLayoutProfiles},
      {"desktop_layout_profile_save", CommandClass::Async, cmd_desktop_layout_profile_save, kLayoutProfiles},
      {"desktop_loose_get", CommandClass::Async, cmd_desktop_loose_get, kLooseIcons},
      {"desktop_loose_set", CommandClass::Async, cmd_desktop_loose_set, kLooseIcons},
      {"desktop_native_overlay_hidden", CommandClass::Async, cmd_desktop_native_overlay_hidden},
      {"test_desktop_window_state", CommandClass::Sync, cmd_test_desktop_window_state},
      {"desktop_recover_tiles", CommandClass::Async, cmd_desktop_recover_tiles},
      {"desktop_icons_snapshot", CommandClass::AsyncPool, cmd_desktop_icons_snapshot},
      {"desktop_icons_move", CommandClass::AsyncPool, cmd_desktop_icons_move, kShellDesktop},
      {"desktop_shell_items", CommandClass::AsyncPool, cmd_desktop_shell_items},
      {"desktop_view_state", CommandClass::AsyncPool, cmd_desktop_view_state},
      {"desktop_set_view_flags", CommandClass::AsyncPool, cmd_desktop_set_view_flags, kShellDesktop},
      {"desktop_set_show_icons", CommandClass::AsyncPool, cmd_desktop_set_show_icons, kShellDesktop},
      {"desktop_explorer_icon_size", CommandClass::Async, cmd_desktop_explorer_icon_size},
      {"cursor_over_other_app", CommandClass::Async, cmd_cursor_over_other_app},
  };
  // The test hook keeps its place among the window's commands, and is there only when the hooks are on.
  if (!core::test_hooks_enabled())
    std::erase_if(list, [](const fw::Command& c) { return c.body == cmd_test_desktop_window_state; });
  return list;
}

}  // namespace kelo::desktop
