#pragma once
// The heartbeat of the desktop pages while the layer is open: "desktop://tick" about once a second, and
// "desktop://icons" whenever the shell's desktop icons read every 2 seconds changed.
#include <chrono>
#include <cstdint>
#include <optional>

#include "desktop/desktop_icons.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::desktop {

inline constexpr const char* kIconsEvent = "desktop://icons";
inline constexpr const char* kTickEvent = "desktop://tick";
inline constexpr std::chrono::milliseconds kIconWatchPause{40};

bool icons_changed(const std::optional<IconsRead>& previous, const IconsRead& reading);

// Runs on a thread of its own until desktop_generation differs from generation.
void start_icon_watcher(fw::App& app, std::uint64_t generation);

}  // namespace kelo::desktop
