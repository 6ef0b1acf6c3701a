// The commands of this subsystem, in the order of the command table.
#include "files/transfer_watch_commands.hpp"
#include "host/command_table.hpp"

namespace kelo::files {

fw::CommandList commands() {
  return transfer_watch_commands();
}

}  // namespace kelo::files
