#pragma once
// Whether the user's trash holds anything, for the full or empty trash icon.

namespace kelo::platform {

// The home trash ($XDG_DATA_HOME/Trash/files) has at least one entry.
bool home_trash_has_items();

}  // namespace kelo::platform
