/*
 * Reads or changes the input shape, type and stacking of one window, each function over a
 * connection opened for that call and closed on return. Requests that name the window run inside
 * X11Connection::trapped, so an id that no longer exists comes back as an error text instead of
 * reaching Xlib's default handler, which ends the process.
 */
#include "platform/x11_desktop_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <memory>

#include "platform/x11_connection.hpp"

namespace kelo::platform {

std::expected<void, InputRegionFailure> set_input_region(unsigned long xid,
                                                         const std::vector<InputRect>& rects) {
  auto conn = X11Connection::open();
  if (!conn) return std::unexpected(InputRegionFailure{InputRegionError::Connection, conn.error()});
  int event_base = 0;
  int error_base = 0;
  if (!XShapeQueryExtension(conn->display(), &event_base, &error_base))
    return std::unexpected(
        InputRegionFailure{InputRegionError::Connection, "the X server has no Shape extension"});
  std::vector<XRectangle> xrects;
  xrects.reserve(rects.size());
  for (const auto& r : rects)
    xrects.push_back(XRectangle{r.x, r.y, r.width, r.height});
  auto error = conn->trapped([&](Display* d) {
    // ShapeSet replaces the old region instead of adding to it. Unsorted promises the server
    // nothing about order, so callers may pass the rectangles as they come.
    XShapeCombineRectangles(d, xid, ShapeInput, 0, 0, xrects.data(), static_cast<int>(xrects.size()),
                            ShapeSet, Unsorted);
  });
  if (error) return std::unexpected(InputRegionFailure{InputRegionError::Shape, *error});
  return {};
}

std::expected<std::vector<InputRect>, std::string> input_region(unsigned long xid) {
  auto conn = X11Connection::open();
  if (!conn) return std::unexpected(conn.error());
  int count = 0;
  int ordering = 0;
  XRectangle* list = nullptr;
  auto error =
      conn->trapped([&](Display* d) { list = XShapeGetRectangles(d, xid, ShapeInput, &count, &ordering); });
  // Xlib allocated the list; owning it before the error check frees it on both ways out, and a
  // null list is skipped.
  std::unique_ptr<XRectangle, int (*)(void*)> owned(list, XFree);
  if (error) return std::unexpected(*error);
  std::vector<InputRect> out;
  for (int i = 0; i < count; ++i)
    out.push_back(InputRect{list[i].x, list[i].y, list[i].width, list[i].height});
  return out;
}

std::expected<bool, std::string> has_desktop_type(unsigned long xid) {
  auto conn = X11Connection::open();
  if (!conn) return std::unexpected(conn.error());
  Display* d = conn->display();
  const Atom type_atom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  const Atom desktop_atom = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int status = BadImplementation;
  auto error = conn->trapped([&](Display* dpy) {
    // Offset and length count 32-bit units, so at most the first 32 atoms are read.
    status =
        XGetWindowProperty(dpy, xid, type_atom, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data);
  });
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (error) return std::unexpected(*error);
  // A window without the property reports type None, which is an answer of false and not an error.
  if (status != Success || type != XA_ATOM || format != 32) return false;
  // Xlib hands out format 32 items as longs, 8 bytes each on 64-bit Linux, which matches Atom;
  // reading them as 32-bit values would give wrong entries.
  const auto* atoms = reinterpret_cast<const Atom*>(data);
  for (unsigned long i = 0; i < count; ++i)
    if (atoms[i] == desktop_atom) return true;
  return false;
}

std::expected<void, std::string> lower_window(unsigned long xid) {
  auto conn = X11Connection::open();
  if (!conn) return std::unexpected(conn.error());
  if (auto error = conn->trapped([&](Display* d) { XLowerWindow(d, xid); })) return std::unexpected(*error);
  return {};
}

}  // namespace kelo::platform
