#include "framework/rendering_policy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace kelo::fw {

namespace {

bool says_yes(std::string_view value) {
  return value == "1" || value == "on" || value == "yes" || value == "true";
}

bool says_no(std::string_view value) {
  return value == "0" || value == "off" || value == "no" || value == "false";
}

std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

bool can_open_render_node() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (!entry.path().filename().string().starts_with("renderD")) continue;
    const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    return true;
  }
  return false;
}

}  // namespace

Rendering choose_rendering(const RenderingSignals& s) {
  if (says_yes(s.forced)) return Rendering::Accelerated;
  if (says_no(s.forced)) return Rendering::Software;
  if (!s.libgl_software.empty() && !says_no(s.libgl_software)) return Rendering::Software;
  if (s.gallium_driver == "llvmpipe" || s.gallium_driver == "softpipe" || s.gallium_driver == "swr")
    return Rendering::Software;
  if (!s.has_render_node) return Rendering::Software;
  if (s.x11 && !s.x11_direct_rendering) return Rendering::Software;
  return Rendering::Accelerated;
}

Rendering rendering_policy() {
  static const Rendering chosen = [] {
    RenderingSignals s;
    s.forced = env("KELO_GPU");
    s.libgl_software = env("LIBGL_ALWAYS_SOFTWARE");
    s.gallium_driver = env("GALLIUM_DRIVER");
    s.has_render_node = can_open_render_node();
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
      s.x11 = true;
      int opcode = 0, event = 0, error = 0;
      s.x11_direct_rendering =
          XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "DRI3", &opcode, &event, &error) == True;
    }
    return choose_rendering(s);
  }();
  return chosen;
}

}  // namespace kelo::fw
