// The commands of this subsystem, in the order of the command table.
#include "desktop/icons_commands.hpp"
#include "desktop/layer_commands.hpp"
#include "desktop/subsystem.hpp"

namespace kelo::desktop {

fw::CommandList commands() {
  fw::CommandList all;
  for (auto&& part : {layer_commands(), icons_commands()})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace kelo::desktop
