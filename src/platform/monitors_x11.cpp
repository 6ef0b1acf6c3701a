// RandR monitors and work area over a private X connection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>

#include "core/c_ptr.hpp"
#include "platform/monitors.hpp"
#include "platform/x11_connection.hpp"

namespace kelo::platform {

namespace {

// _NET_WORKAREA of the first desktop, when the window manager publishes one.
std::optional<ScreenRect> net_workarea(Display* dpy) {
  // True asks only for an existing atom, so None means that no client has ever named this property
  // on the server.
  const Atom atom = XInternAtom(dpy, "_NET_WORKAREA", True);
  if (atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Offset and length count 32-bit units: the first four are x, y, width and height of the first
  // desktop.
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) != Success)
    return std::nullopt;
  // Owns the buffer from here on, so the early return below frees it too.
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (type != XA_CARDINAL || format != 32 || count < 4) return std::nullopt;
  // Xlib hands out format 32 data as an array of long, which is 8 bytes an element on 64-bit
  // Linux; reading it as 32-bit integers would mix up the values.
  const auto* v = reinterpret_cast<const long*>(data);
  return ScreenRect{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                    static_cast<std::uint32_t>(v[2]), static_cast<std::uint32_t>(v[3])};
}

// Edges are computed in 64 bits because x plus width can exceed 32. A work area of 3840 × 1050 at
// 0,0 and a monitor of 1920 × 1080 at 1920,0 give 1920 × 1050 at 1920,0. Without any overlap the
// whole monitor is returned, never an empty rectangle.
ScreenRect intersect(const ScreenRect& a, const MonitorInfo& m) {
  const std::int64_t left = std::max<std::int64_t>(a.x, m.x);
  const std::int64_t top = std::max<std::int64_t>(a.y, m.y);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{m.x} + m.width);
  const std::int64_t bottom =
      std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{m.y} + m.height);
  if (right <= left || bottom <= top) return ScreenRect{m.x, m.y, m.width, m.height};
  return ScreenRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                    static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

}  // namespace

std::expected<std::vector<MonitorInfo>, std::string> randr_monitors(const char* display_name) {
  auto conn = X11Connection::open(display_name);
  if (!conn) return std::unexpected(conn.error());
  Display* dpy = conn->display();
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  // XRRGetMonitors needs version 1.5, so the version is settled before it is called.
  if (!XRRQueryExtension(dpy, &event_base, &error_base) || !XRRQueryVersion(dpy, &major, &minor) ||
      major < 1 || (major == 1 && minor < 5))
    return std::unexpected(std::string("RandR 1.5 is not available"));
  int count = 0;
  // True leaves out inactive monitors.
  XRRMonitorInfo* list = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
  // A null list with count 0 means no monitors and gives an empty result, not an error.
  if (!list && count != 0) return std::unexpected(std::string("XRRGetMonitors failed"));
  std::unique_ptr<XRRMonitorInfo, void (*)(XRRMonitorInfo*)> owned(list, XRRFreeMonitors);
  std::vector<MonitorInfo> out;
  bool any_primary = false;
  for (int i = 0; i < count; ++i) {
    MonitorInfo m;
    if (list[i].name != None) {
      if (const core::CPtr<char, XFree> name{XGetAtomName(dpy, list[i].name)}) m.name = name.get();
    }
    m.x = list[i].x;
    m.y = list[i].y;
    // Clamped before the cast, as a negative size would become a huge unsigned one.
    m.width = static_cast<std::uint32_t>(std::max(0, list[i].width));
    m.height = static_cast<std::uint32_t>(std::max(0, list[i].height));
    m.primary = list[i].primary != 0;
    any_primary = any_primary || m.primary;
    out.push_back(std::move(m));
  }
  // Has to come before the loop below, which gives a work area only to a primary monitor; the
  // others keep none.
  if (!any_primary && !out.empty()) out.front().primary = true;
  const auto workarea = net_workarea(dpy);
  for (auto& m : out) {
    if (!m.primary) continue;
    m.work_area = workarea ? intersect(*workarea, m) : ScreenRect{m.x, m.y, m.width, m.height};
  }
  return out;
}

}  // namespace kelo::platform
