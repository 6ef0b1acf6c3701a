// The commands of this subsystem, in the order of the command table.
#include "host/command_table.hpp"
#include "shell/locker_clipboard_commands.hpp"

namespace kelo::shell {

fw::CommandList commands() {
  return locker_clipboard_commands();
}

}  // namespace kelo::shell
