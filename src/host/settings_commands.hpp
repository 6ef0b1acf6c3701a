#pragma once
#include "framework/command.hpp"

namespace kelo::host {

// settings_get, settings_set.
fw::CommandList settings_commands();

}  // namespace kelo::host
