// The commands of this subsystem, in the order of the command table.
#include "host/command_table.hpp"

namespace kelo::files {

fw::CommandList commands() {
  return {};
}

}  // namespace kelo::files
