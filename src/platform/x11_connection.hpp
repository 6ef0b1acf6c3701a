#pragma once
// A private X connection for calls that must not need the UI thread's display, with its errors caught per
// call instead of going to the process-wide handler. Only for platform/ X11 code.
#include <X11/Xlib.h>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kelo::platform {

class X11Connection {
 public:
  static std::expected<X11Connection, std::string> open(const char* display_name = nullptr);

  Display* display() const { return display_.get(); }

  // Runs requests with X errors of this connection recorded (others go to the handler that was there) and
  // waits for the server; answers the first error's text.
  std::optional<std::string> trapped(const std::function<void(Display*)>& requests) const;

 private:
  explicit X11Connection(Display* d) : display_(d, XCloseDisplay) {}
  std::unique_ptr<Display, int (*)(Display*)> display_;
};

}  // namespace kelo::platform
