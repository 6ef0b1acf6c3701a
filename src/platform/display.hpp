#pragma once
// What the desktop session offers: whether a display is there and its input settings.
#include <cstdint>

namespace kelo::platform {

// A display server is named in the environment (DISPLAY or WAYLAND_DISPLAY).
bool display_available();

// The desktop's double-click time in milliseconds; 500 when no display is open in this process.
std::uint32_t double_click_time_ms();

}  // namespace kelo::platform
