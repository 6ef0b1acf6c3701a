#pragma once
// What the desktop session offers: whether a display is there and its input settings.
#include <cstdint>
#include <optional>
#include <string>

namespace kelo::platform {

// A display server is named in the environment (DISPLAY or WAYLAND_DISPLAY).
bool display_available();

// Why no application may be started now, or nothing while a display is named. Without one (browser mode
// with neither DISPLAY nor WAYLAND_DISPLAY) an application still starts, finds nowhere to show its window and
// quits, and only standard error hears of it: the user would see nothing happen.
std::optional<std::string> no_display_for_apps();

// The desktop's double-click time in milliseconds; 500 when no display is open in this process.
std::uint32_t double_click_time_ms();

}  // namespace kelo::platform
