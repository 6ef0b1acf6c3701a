// Commands the dispatcher answers itself about the main window and the desktop's input settings.
#include "host/window_commands.hpp"

#include "framework/app.hpp"
#include "host/launch_switches.hpp"
#include "platform/display.hpp"

namespace kelo::host {

// A process started for the desktop layer or a new-tile request keeps its main window hidden whatever the
// page asks.
fw::CommandResult cmd_show_main_window(fw::Invocation& inv) {
  const auto& args = inv.app->args;
  if (has_launch_switch(args, kNewTileSwitch) || has_launch_switch(args, kDesktopSwitch)) return nullptr;
  auto main = inv.app->windows().get("main");
  if (!main) return nullptr;
  if (main->is_minimized()) main->unminimize();
  main->show();
  main->focus();
  return nullptr;
}

fw::CommandResult cmd_double_click_time(fw::Invocation&) {
  return platform::double_click_time_ms();
}

}  // namespace kelo::host
