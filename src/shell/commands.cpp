// The commands of this subsystem, in the order of the command table.
#include "shell/clipboard.hpp"
#include "shell/drag_out.hpp"
#include "shell/image_commands.hpp"
#include "shell/locker_commands.hpp"
#include "shell/properties.hpp"
#include "shell/shell_menu_commands.hpp"
#include "shell/subsystem.hpp"

namespace kelo::shell {

// Each row ties the name a command is called by to its command class and its handler. drag_out is
// the one AsyncUi row, and its handler asserts that it runs on the UI thread. clipboard_get_files
// is Sync although its data may come later: the handler takes the reply, starts the read and
// returns, and the read's callback answers.
fw::CommandList commands() {
  using fw::CommandClass;
  return {
      {"get_thumbnail", CommandClass::Async, cmd_get_thumbnail},
      {"shell_icon", CommandClass::Async, cmd_shell_icon},
      {"shell_item_icon", CommandClass::Async, cmd_shell_item_icon},
      {"prune_thumbnails", CommandClass::Async, cmd_prune_thumbnails},
      {"drag_out", CommandClass::AsyncUi, cmd_drag_out},
      {"close_path_lockers", CommandClass::Sync, cmd_close_path_lockers},
      {"clipboard_set_files", CommandClass::Sync, cmd_clipboard_set_files},
      {"clipboard_get_files", CommandClass::Sync, cmd_clipboard_get_files},
      {"shell_menu_items", CommandClass::Sync, cmd_shell_menu_items},
      {"shell_menu_background", CommandClass::Sync, cmd_shell_menu_background},
      {"shell_menu_desktop_background", CommandClass::Sync, cmd_shell_menu_desktop_background},
      {"show_properties_cmd", CommandClass::Sync, cmd_show_properties_cmd},
  };
}

}  // namespace kelo::shell
