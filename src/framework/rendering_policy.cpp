#include "framework/rendering_policy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "core/loaded_library.hpp"
#include "platform/process_wide.hpp"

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

constexpr const char* kEglVendorDirs = "__EGL_VENDOR_LIBRARY_DIRS";
constexpr int kEglExtensions = 0x3055;  // EGL_EXTENSIONS

// Has the EGL dispatch library load its vendors now, from a folder that holds none (not even a folder: nobody
// can put one there). It loads them once per process, so it stays without any; the variable goes again at
// once, before any web process or program starts.
void load_no_egl_vendor() {
  if (::setenv(kEglVendorDirs, "/dev/null", 1) != 0) return;
  // Linked by WebKit anyway, so the handle is never closed.
  if (void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL)) {
    const char* (*query_string)(void* display, int name) = nullptr;
    if (core::bind_function(egl, "eglQueryString", query_string)) query_string(nullptr, kEglExtensions);
  }
  ::unsetenv(kEglVendorDirs);
}

// A variable the user set (even to "0"); set but empty counts as unset.
bool set_by_user(const RenderingEnvLookup& env, const char* name) {
  const char* value = env(name);
  return value && *value;
}

bool offers_dri3(Display* display) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, "DRI3", &opcode, &event, &error) == True;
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
      s.x11_direct_rendering = offers_dri3(GDK_DISPLAY_XDISPLAY(display));
    } else if (!display && env("WAYLAND_DISPLAY").empty()) {
      // Before GTK: the X server GTK will open, asked on a connection of its own.
      if (Display* x = XOpenDisplay(nullptr)) {
        s.x11 = true;
        s.x11_direct_rendering = offers_dri3(x);
        XCloseDisplay(x);
      }
    }
    return choose_rendering(s);
  }();
  return chosen;
}

std::vector<std::pair<std::string, std::string>> rendering_variables_to_set(Rendering rendering,
                                                                            bool see_through,
                                                                            const RenderingEnvLookup& env) {
  std::vector<std::pair<std::string, std::string>> out;
  if (rendering != Rendering::Software || see_through) return out;
  for (const char* name : {"LIBGL_ALWAYS_INDIRECT", "WEBKIT_DISABLE_DMABUF_RENDERER"}) {
    if (!set_by_user(env, name)) out.emplace_back(name, "1");
  }
  return out;
}

bool loads_no_egl_vendor(Rendering rendering, bool see_through, const RenderingEnvLookup& env) {
  if (rendering != Rendering::Software || see_through) return false;
  return !set_by_user(env, kEglVendorDirs) && !set_by_user(env, "__EGL_VENDOR_LIBRARY_FILENAMES");
}

void set_rendering_environment(bool see_through) {
  const Rendering rendering = rendering_policy();
  const RenderingEnvLookup process_env = [](const char* name) { return std::getenv(name); };
  for (const auto& [name, value] : rendering_variables_to_set(rendering, see_through, process_env)) {
    if (::setenv(name.c_str(), value.c_str(), 1) == 0) platform::own_environment().added.push_back(name);
  }
  if (loads_no_egl_vendor(rendering, see_through, process_env)) load_no_egl_vendor();
}

}  // namespace kelo::fw
