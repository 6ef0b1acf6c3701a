#pragma once
// The host's own commands beside the four subsystems' (the command table gathers all five lists).
#include "framework/command.hpp"

namespace kelo::host {

// The main window, input settings, settings, autostart and the system commands.
fw::CommandList host_commands();

// Test-only commands; empty unless KELO_TEST_HOOKS=1.
fw::CommandList test_hook_commands();

}  // namespace kelo::host
