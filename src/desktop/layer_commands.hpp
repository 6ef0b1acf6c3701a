#pragma once
// The commands of the desktop window, its region and bounds, the layout profiles and the loose-icon document.
#include "framework/ipc.hpp"

namespace kelo::desktop {

fw::CommandResult cmd_open_desktop_window(fw::Invocation& inv);
fw::CommandResult cmd_close_desktop_window(fw::Invocation& inv);
fw::CommandResult cmd_desktop_window_open(fw::Invocation& inv);
fw::CommandResult cmd_desktop_set_hit_rects(fw::Invocation& inv);
fw::CommandResult cmd_desktop_screen_bounds(fw::Invocation& inv);
fw::CommandResult cmd_desktop_monitor_fingerprint(fw::Invocation& inv);
fw::CommandResult cmd_desktop_layout_profiles_get(fw::Invocation& inv);
fw::CommandResult cmd_desktop_layout_profile_save(fw::Invocation& inv);
fw::CommandResult cmd_desktop_loose_get(fw::Invocation& inv);
fw::CommandResult cmd_desktop_loose_set(fw::Invocation& inv);
fw::CommandResult cmd_desktop_native_overlay_hidden(fw::Invocation& inv);

// Listed only with KELO_TEST_HOOKS=1: what the latest virtual desktop window holds, for the tests.
fw::CommandResult cmd_test_desktop_window_state(fw::Invocation& inv);

}  // namespace kelo::desktop
