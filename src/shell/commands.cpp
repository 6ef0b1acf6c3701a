// The commands of this subsystem, in the order of the command table.
#include "shell/drag_out.hpp"
#include "shell/image_commands.hpp"
#include "shell/locker_clipboard_commands.hpp"
#include "shell/menu_commands.hpp"
#include "shell/subsystem.hpp"

namespace kelo::shell {

fw::CommandList commands() {
  fw::CommandList list = {
      {"get_thumbnail", fw::CommandClass::Async, get_thumbnail},
      {"shell_icon", fw::CommandClass::Async, shell_icon},
      {"shell_item_icon", fw::CommandClass::Async, shell_item_icon},
      {"prune_thumbnails", fw::CommandClass::Async, prune_thumbnails},
      {"drag_out", fw::CommandClass::AsyncUi, drag_out},
  };
  for (const auto& command : locker_clipboard_commands())
    list.push_back(command);
  for (const auto& command : menu_commands())
    list.push_back(command);
  return list;
}

}  // namespace kelo::shell
