#pragma once
// The commands of the transfer queue, folder sizes, smart queries, name search and folder watching.
#include "framework/command.hpp"

namespace kelo::files {

fw::CommandList transfer_watch_commands();

}  // namespace kelo::files
