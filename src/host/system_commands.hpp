#pragma once
// Requests of the page handed straight to the desktop session: emptying the trash, opening a settings page.
#include "framework/ipc.hpp"

namespace kelo::host {

fw::CommandResult cmd_empty_recycle_bin(fw::Invocation& inv);
// open_windows_settings {page}: "personalization" or "display".
fw::CommandResult cmd_open_windows_settings(fw::Invocation& inv);

}  // namespace kelo::host
