#pragma once
// The Properties sheet of files and folders, shown by the desktop's file manager.
#include "framework/ipc.hpp"

namespace kelo::shell {

// show_properties_cmd {paths}: null once the file manager has taken the request, or the error text.
fw::CommandResult cmd_show_properties_cmd(fw::Invocation& inv);

}  // namespace kelo::shell
