#include "platform/x11_connection.hpp"

#include <cstdio>
#include <functional>

namespace kelo::platform {

namespace {

// The error handler is process-wide: it is swapped only for the span of one trapped call, under this lock,
// and errors of other connections go on to the handler that was installed before.
std::mutex& trap_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

Display* g_trapped_display = nullptr;
std::optional<std::string> g_trapped_error;
XErrorHandler g_previous_handler = nullptr;

int trap_handler(Display* d, XErrorEvent* e) {
  if (d == g_trapped_display) {
    if (!g_trapped_error) {
      char text[256] = {};
      XGetErrorText(d, e->error_code, text, sizeof text);
      g_trapped_error = std::string(text) + " (X error " + std::to_string(e->error_code) + ", request " +
                        std::to_string(e->request_code) + ")";
    }
    return 0;
  }
  return g_previous_handler ? g_previous_handler(d, e) : 0;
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
  std::lock_guard lock(trap_mutex());
  Display* d = display();
  XSync(d, False);
  g_trapped_display = d;
  g_trapped_error.reset();
  g_previous_handler = XSetErrorHandler(trap_handler);
  requests(d);
  XSync(d, False);
  XSetErrorHandler(g_previous_handler);
  g_trapped_display = nullptr;
  auto error = std::move(g_trapped_error);
  g_trapped_error.reset();
  return error;
}

}  // namespace kelo::platform
