/*
 * Defines the main window and decides when it appears. It is created hidden and shown once its
 * page has loaded, unless a launch switch keeps it hidden; later requests bring it forward through
 * the other two functions.
 */
#include "host/main_window.hpp"

#include "framework/app.hpp"
#include "host/launch_switches.hpp"

namespace kelo::host {

fw::WindowOptions main_window_options(bool dark) {
  return {.label = "main",
          .url = "index.html",
          .title = "Kelo",
          .width = 1400,
          .height = 900,
          .min_width = 900,
          .min_height = 560,
          .visible = false,
          .decorations = false,
          .background = dark ? "#161A20" : "#F3F5F8"};
}

void focus_main_window(fw::App& app) {
  auto main = app.windows().get("main");
  if (!main) return;
  main->show();
  main->unminimize();
  main->focus();
}

void reveal_main_window_on_load(fw::App& app, fw::Window& window, bool finished) {
  // Passes for each finished load, so a reload also shows a hidden window.
  if (!finished || window.label() != "main") return;
  if (has_launch_switch(app.args, kNewTileSwitch) || has_launch_switch(app.args, kDesktopSwitch)) return;
  window.show();
}

void hand_over_to_main_window(fw::App& app, bool tray_available) {
  auto main = app.windows().get("main");
  if (!main) return;
  // Without a tray the window is brought up even if hidden.
  if (!tray_available) {
    focus_main_window(app);
    return;
  }
  // With a tray, a hidden window stays hidden; only a visible one is restored and focused.
  if (!main->state().visible) return;
  if (main->is_minimized()) main->unminimize();
  main->focus();
}

}  // namespace kelo::host
