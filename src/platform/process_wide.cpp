/*
 * Each accessor builds its object on the first call and never frees it, so references stay valid
 * even while other statics are destroyed at exit.
 */
#include "platform/process_wide.hpp"

#include <gtk/gtk.h>

namespace kelo::platform {

X11ErrorTrap& x11_error_trap() {
  static auto* trap = new X11ErrorTrap;
  return *trap;
}

IconThemeHolder& icon_theme_holder() {
  static auto* holder = new IconThemeHolder;
  return *holder;
}

ShellEmuState& shell_emu_state() {
  static auto* state = new ShellEmuState;
  return *state;
}

OwnEnvironment& own_environment() {
  static auto* environment = new OwnEnvironment;
  return *environment;
}

}  // namespace kelo::platform
