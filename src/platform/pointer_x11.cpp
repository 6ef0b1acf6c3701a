/*
 * Asks the X server where the pointer is and which process owns the window beneath it. Both
 * queries give up early without a display and use a connection opened just for the call. The
 * process query starts at the root window's child under the pointer and searches down from there.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

#include "core/c_ptr.hpp"
#include "platform/display.hpp"
#include "platform/pointer.hpp"
#include "platform/x11_connection.hpp"

namespace kelo::platform {

namespace {

std::optional<pid_t> window_pid(Display* d, Window w, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  // Asks for one 32-bit unit. A missing property still returns Success, with type None and no
  // data, so the checks below decide.
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &raw) !=
      Success)
    return std::nullopt;
  const core::CPtr<unsigned char, XFree> data(raw);
  // Xlib hands over format 32 items as unsigned long, eight bytes each on 64-bit Linux, so the
  // value must be read at that width.
  if (data && type == XA_CARDINAL && format == 32 && count == 1)
    return static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data.get()));
  return std::nullopt;
}

// The manager's frame holds the client a level or two down: the first window of the subtree that names its
// process.
std::optional<pid_t> subtree_pid(Display* d, Window top, Atom pid_atom) {
  // Searches level by level, so a window nearer the top wins over a deeper one. Three rounds cover
  // the top window, its children and their children.
  std::vector<Window> level{top};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window w : level) {
      if (auto pid = window_pid(d, w, pid_atom)) return pid;
      Window root = 0, parent = 0;
      Window* raw_children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(d, w, &root, &parent, &raw_children, &n)) continue;
      const core::CPtr<Window, XFree> children(raw_children);
      if (children) next.insert(next.end(), children.get(), children.get() + n);
    }
    level = std::move(next);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ScreenPoint> pointer_position() {
  if (!display_available()) return std::nullopt;
  const core::CPtr<Display, XCloseDisplay> owned(XOpenDisplay(nullptr));
  Display* dpy = owned.get();
  if (!dpy) return std::nullopt;
  Window root_return = 0, child_return = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  const Bool ok = XQueryPointer(dpy, DefaultRootWindow(dpy), &root_return, &child_return, &root_x, &root_y,
                                &win_x, &win_y, &mask);
  // False means the pointer is on another screen than the root window asked about.
  if (!ok) return std::nullopt;
  return ScreenPoint{root_x, root_y};
}

std::optional<pid_t> pointer_window_pid() {
  if (!display_available()) return std::nullopt;
  auto connection = X11Connection::open();
  if (!connection) return std::nullopt;
  std::optional<pid_t> pid;
  (void)connection->trapped([&](Display* d) {
    Window root_return = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root_return, &child, &rx, &ry, &wx, &wy, &mask) || !child)
      return;
    pid = subtree_pid(d, child, XInternAtom(d, "_NET_WM_PID", False));
  });
  return pid;
}

}  // namespace kelo::platform
