#pragma once
#include "framework/command.hpp"

namespace kelo::desktop {

// Tile recovery and the shell's desktop icons and view settings.
fw::CommandList icons_commands();

}  // namespace kelo::desktop
