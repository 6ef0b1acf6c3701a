/*
 * Reads the environment to tell whether applications would find a display, and GTK's settings for
 * the double-click time. The environment check works without GTK having opened a display.
 */
#include <cstdlib>

#include <gtk/gtk.h>

#include "platform/display.hpp"

namespace kelo::platform {

bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as missing.
  return (x11 && *x11) || (wayland && *wayland);
}

std::optional<std::string> no_display_for_apps() {
  if (display_available()) return std::nullopt;
  return "当前会话没有图形显示（未设置 DISPLAY 或 WAYLAND_DISPLAY），应用程序的窗口无处显示";
}

std::uint32_t double_click_time_ms() {
  if (!gdk_display_get_default()) return 500;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return 500;
  gint ms = 0;
  g_object_get(settings, "gtk-double-click-time", &ms, nullptr);
  return ms > 0 ? static_cast<std::uint32_t>(ms) : 500;
}

}  // namespace kelo::platform
