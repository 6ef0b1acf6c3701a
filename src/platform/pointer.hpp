#pragma once
#include <optional>

namespace kelo::platform {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The pointer's position on the screen in physical pixels, read from the X server named by DISPLAY; nothing
// when there is no display to ask.
std::optional<ScreenPoint> pointer_position();

}  // namespace kelo::platform
