#include <X11/Xlib.h>

#include "platform/display.hpp"
#include "platform/pointer.hpp"

namespace kelo::platform {

std::optional<ScreenPoint> pointer_position() {
  if (!display_available()) return std::nullopt;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return std::nullopt;
  Window root_return = 0, child_return = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  const Bool ok = XQueryPointer(dpy, DefaultRootWindow(dpy), &root_return, &child_return, &root_x, &root_y,
                                &win_x, &win_y, &mask);
  XCloseDisplay(dpy);
  if (!ok) return std::nullopt;
  return ScreenPoint{root_x, root_y};
}

}  // namespace kelo::platform
