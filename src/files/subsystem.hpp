#pragma once
// The front door of the file subsystem: what the host's command table and start-up take from it.
#include "framework/command.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::files {

// Listing, file operations, trash and delete, the address bar and launching, transfers, folder sizes, smart
// queries, name search and watching, in the order of the command table.
fw::CommandList commands();

// Registers DirSizeState and TransferQueue, and sets about removing the copy temporaries an earlier run
// left. Start-up calls it before the application is built.
void startup(fw::App& app);

}  // namespace kelo::files
