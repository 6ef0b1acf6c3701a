#pragma once
// The commands of the address bar, the launcher, terminals, shell items, file metadata and the folder picker.
#include "framework/command.hpp"

namespace kelo::files {

fw::CommandList address_commands();

}  // namespace kelo::files
