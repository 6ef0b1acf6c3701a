#pragma once
// The pages' door to the settings document: read it whole, change it by merge patch.
#include "framework/ipc.hpp"

namespace kelo::host {

fw::CommandResult cmd_settings_get(fw::Invocation& inv);
// settings_set {patch}: the merged document, also sent to every window as "settings://changed".
fw::CommandResult cmd_settings_set(fw::Invocation& inv);

}  // namespace kelo::host
