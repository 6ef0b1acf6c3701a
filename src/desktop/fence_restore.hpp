#pragma once
// Giving the shell's icons back where they stood before fence tiles took them in.
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "desktop/desktop_icons.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::desktop {

// The remembered positions of the fence tiles, in tile order and key order within a fence.
std::vector<DesktopIcon> collect_fence_origins(const core::Json& document);

// Drops, from every tile's data.iconOrigins, the entries restored (their key in `restored`) and those whose
// item no longer exists; answers whether any entry went.
bool forget_fence_origins(core::Json& document, const std::set<std::string>& restored);

// Ends the icon watcher, gives the shell's icon list back, moves the fenced icons home and forgets what it
// put back. Reports on standard error, each line beginning with reason.
void restore_fence_icon_origins(fw::App& app, const std::string& reason);

}  // namespace kelo::desktop
