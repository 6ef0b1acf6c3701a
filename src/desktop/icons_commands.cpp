/*
 * Exposes the desktop icon functions as commands, passing on their values or their error texts.
 * Handlers with arguments read them through fw::Args and check it once before acting, so a bad
 * argument changes nothing. No state is kept here between calls.
 */
#include "desktop/icons_commands.hpp"

#include "desktop/desktop_icons.hpp"
#include "desktop/tile_recovery.hpp"
#include "framework/args.hpp"

namespace kelo::desktop {

fw::CommandResult cmd_desktop_recover_tiles(fw::Invocation& inv) {
  auto moved = desktop_recover_tiles(*inv.app);
  if (!moved) return std::unexpected(moved.error());
  return *moved;
}

// Searches for the view on each call instead of keeping one, so a shell restart between two calls
// leaves no stale view behind.
fw::CommandResult cmd_desktop_icons_snapshot(fw::Invocation&) {
  auto view = get_desktop_folder_view();
  if (!view) return std::unexpected(view.error());
  auto icons = read_desktop_icons(*view);
  if (!icons) return std::unexpected(icons.error());
  return snapshot_json(*icons);
}

// Answers the names that moved, so a caller finds an item that did not move by its absence.
fw::CommandResult cmd_desktop_icons_move(fw::Invocation& inv) {
  fw::Args args(inv);
  auto items = args.req<std::vector<DesktopIcon>>("items");
  if (!args) return args.failure();
  auto moved = move_desktop_icons(items);
  if (!moved) return std::unexpected(moved.error());
  return core::OrderedJson(*moved);
}

fw::CommandResult cmd_desktop_shell_items(fw::Invocation&) {
  return read_desktop_shell_items();
}

fw::CommandResult cmd_desktop_view_state(fw::Invocation&) {
  return read_desktop_view_state();
}

// A flag left out is passed on as an empty optional, which stays distinct from false.
fw::CommandResult cmd_desktop_set_view_flags(fw::Invocation& inv) {
  fw::Args args(inv);
  auto auto_arrange = args.opt<bool>("autoArrange");
  auto snap_to_grid = args.opt<bool>("snapToGrid");
  if (!args) return args.failure();
  if (auto set = set_desktop_folder_flags(auto_arrange, snap_to_grid); !set)
    return std::unexpected(set.error());
  return nullptr;
}

// show is passed on uninverted, although the setting function is named for hiding.
fw::CommandResult cmd_desktop_set_show_icons(fw::Invocation& inv) {
  fw::Args args(inv);
  auto show = args.req<bool>("show");
  if (!args) return args.failure();
  if (auto written = write_hide_icons_setting(show); !written) return std::unexpected(written.error());
  return nullptr;
}

fw::CommandResult cmd_desktop_explorer_icon_size(fw::Invocation&) {
  return read_desktop_icon_size_setting();
}

fw::CommandResult cmd_cursor_over_other_app(fw::Invocation&) {
  return cursor_over_other_app();
}

}  // namespace kelo::desktop
