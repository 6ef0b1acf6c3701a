#pragma once
#include "framework/command.hpp"

namespace kelo::desktop {

// The desktop window, its region and bounds, the layout profiles and the loose-icon document; with
// KELO_TEST_HOOKS=1 also test_desktop_window_state.
fw::CommandList layer_commands();

}  // namespace kelo::desktop
