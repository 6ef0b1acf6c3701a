#pragma once
// The front door of the board subsystem: what the host's command table and start-up take from it.
#include "framework/command.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::boards {

// The board store's commands and the board windows', in the order of the command table.
fw::CommandList commands();

// Creates <data>/boards, runs the one-time member-board migration and registers the BoardStore. Start-up
// calls it before the first window exists.
void startup(fw::App& app);

}  // namespace kelo::boards
