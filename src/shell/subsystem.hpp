#pragma once
// The front door of the shell subsystem: what the host's command table and start-up take from it.
#include "framework/command.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::shell {

// Thumbnails and icons, drag-out, the file clipboard, closing lockers, context menus and Properties, in the
// order of the command table.
fw::CommandList commands();

// Creates the image cache's folder (a failure is ignored: the commands then fail when they write) and
// registers ThumbnailState. Start-up calls it before the application is built.
void startup(fw::App& app);

}  // namespace kelo::shell
