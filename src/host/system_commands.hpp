#pragma once
#include "framework/command.hpp"

namespace kelo::host {

// empty_recycle_bin, open_windows_settings.
fw::CommandList system_commands();

}  // namespace kelo::host
