#pragma once
// The front door of the desktop subsystem: what the host's command table and start-up take from it. Its
// windows and threads start from the host's setup (desktop/layer.hpp, desktop/new_tile_poller.hpp).
#include "framework/command.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::desktop {

// The desktop window, its region and bounds, layout profiles, recovery and the shell's desktop icons, in the
// order of the command table; with KELO_TEST_HOOKS=1 also test_desktop_window_state.
fw::CommandList commands();

// Registers DesktopState (the layout documents' write locks, the latest virtual desktop window). Start-up
// calls it before the first window exists.
void startup(fw::App& app);

}  // namespace kelo::desktop
