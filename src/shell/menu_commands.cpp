/*
 * Pairs the names of the menu and Properties commands with the functions that answer them, all in
 * class Sync; a new command needs its row here.
 */
#include "shell/menu_commands.hpp"

#include "shell/properties.hpp"
#include "shell/shell_menu_commands.hpp"

namespace kelo::shell {

fw::CommandList menu_commands() {
  return {
      {"shell_menu_items", fw::CommandClass::Sync, shell_menu_items},
      {"shell_menu_background", fw::CommandClass::Sync, shell_menu_background},
      {"shell_menu_desktop_background", fw::CommandClass::Sync, shell_menu_desktop_background},
      {"show_properties_cmd", fw::CommandClass::Sync, show_properties_cmd},
  };
}

}  // namespace kelo::shell
