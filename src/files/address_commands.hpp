#pragma once
// The commands of the address bar, the launcher, terminals, shell items, file metadata and the folder picker.
#include "framework/ipc.hpp"

namespace kelo::files {

fw::CommandResult cmd_submit_address(fw::Invocation& inv);
fw::CommandResult cmd_open_path(fw::Invocation& inv);
fw::CommandResult cmd_open_terminal(fw::Invocation& inv);
fw::CommandResult cmd_open_shell_item(fw::Invocation& inv);
fw::CommandResult cmd_read_file_meta(fw::Invocation& inv);
fw::CommandResult cmd_pick_folder(fw::Invocation& inv);

}  // namespace kelo::files
