#pragma once
// The program's commands, gathered from the five subsystems' lists. A command whose subsystem is not built is
// absent.
#include <string_view>

#include "framework/command.hpp"

namespace kelo::host {

const fw::Command* find_command(std::string_view name);
const fw::CommandList& command_table();

}  // namespace kelo::host
