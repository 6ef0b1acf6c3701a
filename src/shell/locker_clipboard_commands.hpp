#pragma once
// The commands of the file clipboard and of closing the programs that hold files.
#include "framework/command.hpp"

namespace kelo::shell {

fw::CommandList locker_clipboard_commands();

}  // namespace kelo::shell
