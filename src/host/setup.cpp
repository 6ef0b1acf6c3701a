#include "host/setup.hpp"

#include "desktop/fence_restore.hpp"
#include "desktop/layer.hpp"
#include "desktop/new_tile_poller.hpp"
#include "files/watch.hpp"
#include "framework/app.hpp"
#include "framework/app_icon.hpp"
#include "framework/runtime.hpp"
#include "framework/settings_document.hpp"
#include "framework/tray.hpp"
#include "host/launch_switches.hpp"
#include "host/main_window.hpp"
#include "platform/theme.hpp"

namespace kelo::host {

namespace {

void restore_fence_icon_origins(fw::App& app, const char* reason) {
  desktop::restore_fence_icon_origins(app, reason);
}

// Whether the desktop layer opened; its failures are dropped without a word and the caller brings the main
// window up instead.
bool open_desktop_layer(fw::App& app) {
  auto opened = desktop::open_desktop_layer(app);
  return opened && *opened;
}

void quit(fw::App& app) {
  restore_fence_icon_origins(app, "退出前");
  app.request_exit(0);
}

void on_tray_menu(fw::App& app, const std::string& id) {
  if (id == "show") {
    focus_main_window(app);
  } else if (id == "desktop") {
    if (!open_desktop_layer(app)) focus_main_window(app);
  } else if (id == "quit") {
    quit(app);
  }
}

// Where no tray took the icon (no StatusNotifier host on the session bus), a hidden main window could never
// come back: closing it is the tray's quit then. Its page hears so in the close request, settles its saves
// and lets the window close; the program ends with it.
void quit_with_the_main_window_without_a_tray(fw::App& app) {
  app.windows().close_quits = [](const std::string& label) { return label == "main" && !fw::tray_shown(); };
  if (auto main = app.windows().get("main")) {
    main->add_destroy_handler([&app] {
      if (!fw::tray_shown()) fw::run_on_ui([&app] { quit(app); });
    });
  }
}

std::expected<void, std::string> build_tray(fw::App& app) {
  return fw::build_tray({.id = "main",
                         .tooltip = "Kelo",
                         .items = {{"show", "显示主窗口"}, {"desktop", "桌面层"}, {"", ""}, {"quit", "退出"}},
                         .on_menu = [&app](const std::string& id) { on_tray_menu(app, id); },
                         .on_activate = [&app] { focus_main_window(app); }});
}

}  // namespace

std::expected<void, std::string> setup_app(fw::App& app, const SetupOptions& options) {
  // 1. Start-up recovery of the desktop.
  restore_fence_icon_origins(app, "启动恢复");
  // 2–3. Folder watching: the change channel, "fs-changed-emit" and the watcher.
  files::start_watching(app);
  // 4. The main window, hidden; its page asks to be shown.
  app.windows().create(main_window_options(platform::theme_is_dark()));
  // 5. "--desktop": the desktop layer when the setting allows it, else the main window.
  if (has_launch_switch(app.args, kDesktopSwitch)) {
    if (!fw::desktop_takeover_enabled() || !open_desktop_layer(app)) focus_main_window(app);
  }
  // 6. The tray, when the application has its icon (compiled in, so always in the native host).
  if (options.native) {
    if (auto tray = build_tray(app); !tray) return tray;
    quit_with_the_main_window_without_a_tray(app);
  }
  // 7. The "kelo-new-tile" thread, for the life of the process.
  desktop::start_new_tile_poller(app);
  return {};
}

void handle_exit_request(fw::App& app) {
  restore_fence_icon_origins(app, "退出前");
}

}  // namespace kelo::host
