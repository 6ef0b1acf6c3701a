#pragma once
#include <sys/types.h>

#include <optional>

namespace kelo::platform {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The pointer's position on the screen in physical pixels, read from the X server named by DISPLAY; nothing
// when there is no display to ask.
std::optional<ScreenPoint> pointer_position();

// The process (_NET_WM_PID) of the top-level client window under the pointer, asked over a private
// connection; nothing without a display, without a window there or when the client does not say.
std::optional<pid_t> pointer_window_pid();

}  // namespace kelo::platform
