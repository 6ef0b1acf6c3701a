#pragma once
// Commands the dispatcher answers itself about the main window and the desktop's input settings.
#include "framework/ipc.hpp"

namespace kelo::host {

fw::CommandResult cmd_show_main_window(fw::Invocation& inv);
// double_click_time: the desktop's double-click interval in milliseconds.
fw::CommandResult cmd_double_click_time(fw::Invocation& inv);

}  // namespace kelo::host
