// Commands the dispatcher answers itself about the main window and the desktop's input settings.
#include "framework/app.hpp"
#include "host/autostart.hpp"
#include "host/launch_switches.hpp"
#include "host/settings_commands.hpp"
#include "host/subsystem.hpp"
#include "host/system_commands.hpp"
#include "platform/display.hpp"

namespace kelo::host {

namespace {

// A process started for the desktop layer or a new-tile request keeps its main window hidden whatever the
// page asks.
fw::CommandResult show_main_window(fw::Invocation& inv) {
  const auto& args = inv.app->args;
  if (has_launch_switch(args, kNewTileSwitch) || has_launch_switch(args, kDesktopSwitch)) return nullptr;
  auto main = inv.app->windows().get("main");
  if (!main) return nullptr;
  if (main->is_minimized()) main->unminimize();
  main->show();
  main->focus();
  return nullptr;
}

fw::CommandResult double_click_time(fw::Invocation&) {
  return platform::double_click_time_ms();
}

}  // namespace

fw::CommandList host_commands() {
  fw::CommandList commands = {
      {"show_main_window", fw::CommandClass::Inline, show_main_window},
      {"double_click_time", fw::CommandClass::Inline, double_click_time},
  };
  for (auto&& list : {settings_commands(), autostart_commands(), system_commands()})
    commands.insert(commands.end(), list.begin(), list.end());
  return commands;
}

}  // namespace kelo::host
