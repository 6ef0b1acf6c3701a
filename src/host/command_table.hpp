#pragma once
// The program's commands, gathered from every subsystem. A command whose subsystem is not built is absent.
#include <string_view>

#include "framework/command.hpp"

namespace kelo::host {

const fw::Command* find_command(std::string_view name);
const fw::CommandList& command_table();

// Each subsystem's own commands.
fw::CommandList host_commands();

// Test-only commands; empty unless KELO_TEST_HOOKS=1.
fw::CommandList test_hook_commands();

}  // namespace kelo::host

namespace kelo::files {
fw::CommandList commands();
}
namespace kelo::boards {
fw::CommandList commands();
}
namespace kelo::desktop {
fw::CommandList commands();
}
namespace kelo::shell {
fw::CommandList commands();
}
