#pragma once
// The commands of the context menus and the Properties sheet.
#include "framework/command.hpp"

namespace kelo::shell {

fw::CommandList menu_commands();

}  // namespace kelo::shell
