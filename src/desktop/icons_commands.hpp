#pragma once
// The commands of tile recovery and of the shell's desktop icons and view settings.
#include "framework/ipc.hpp"

namespace kelo::desktop {

fw::CommandResult cmd_desktop_recover_tiles(fw::Invocation& inv);
fw::CommandResult cmd_desktop_icons_snapshot(fw::Invocation& inv);
fw::CommandResult cmd_desktop_icons_move(fw::Invocation& inv);
fw::CommandResult cmd_desktop_shell_items(fw::Invocation& inv);
fw::CommandResult cmd_desktop_view_state(fw::Invocation& inv);
fw::CommandResult cmd_desktop_set_view_flags(fw::Invocation& inv);
fw::CommandResult cmd_desktop_set_show_icons(fw::Invocation& inv);
fw::CommandResult cmd_desktop_explorer_icon_size(fw::Invocation& inv);
fw::CommandResult cmd_cursor_over_other_app(fw::Invocation& inv);

}  // namespace kelo::desktop
