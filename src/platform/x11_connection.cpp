/*
 * Opens a separate Xlib connection and collects the X errors of one batch of requests. Xlib has a
 * single error handler per process, so trapped installs trap_handler for the length of the batch
 * and shares state with it through x11_error_trap(), holding that trap's mutex throughout.
 */
#include "platform/x11_connection.hpp"

#include <cstdio>
#include <functional>

#include "platform/process_wide.hpp"

namespace kelo::platform {

namespace {

int trap_handler(Display* d, XErrorEvent* e) {
  X11ErrorTrap& trap = x11_error_trap();
  if (d == trap.display) {
    if (!trap.error) {
      char text[256] = {};
      XGetErrorText(d, e->error_code, text, sizeof text);
      trap.error = std::string(text) + " (X error " + std::to_string(e->error_code) + ", request " +
                   std::to_string(e->request_code) + ")";
    }
    return 0;
  }
  return trap.previous ? trap.previous(d, e) : 0;
}

}  // namespace

std::expected<X11Connection, std::string> X11Connection::open(const char* display_name) {
  Display* d = XOpenDisplay(display_name);
  if (!d) {
    const char* shown = display_name ? display_name : XDisplayName(nullptr);
    return std::unexpected("cannot open X display \"" + std::string(shown ? shown : "") + "\"");
  }
  return X11Connection(d);
}

std::optional<std::string> X11Connection::trapped(const std::function<void(Display*)>& requests) const {
  X11ErrorTrap& trap = x11_error_trap();
  // Errors of other connections go on to the handler that was installed before.
  std::lock_guard lock(trap.mutex);
  Display* d = display();
  // Errors of earlier requests arrive here, under the old handler, and are not blamed on this
  // batch.
  XSync(d, False);
  trap.display = d;
  trap.error.reset();
  trap.previous = XSetErrorHandler(trap_handler);
  requests(d);
  // Requests are buffered and their errors arrive later, so the handler may go only after this
  // round trip.
  XSync(d, False);
  XSetErrorHandler(trap.previous);
  trap.display = nullptr;
  auto error = std::move(trap.error);
  trap.error.reset();
  return error;
}

}  // namespace kelo::platform
