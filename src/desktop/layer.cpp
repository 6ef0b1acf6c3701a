/*
 * Opens and closes the desktop window and keeps what depends on it in step: the shell's own icons
 * and two background watchers. Opening and closing both hop to the UI thread and wait for the
 * outcome. A new window is created, remembered, placed in physical pixels, given an empty
 * clickable region and attached, and only then do the watchers start. Its destroy handler undoes
 * the rest: it raises both generation counters, which ends the watchers, and gives the icons back.
 */
#include "desktop/layer.hpp"
#include "core/errors.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "boards/api.hpp"
#include "core/test_hooks.hpp"
#include "desktop/bounds.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/generations.hpp"
#include "desktop/hit_region.hpp"
#include "desktop/icon_watcher.hpp"
#include "desktop/native_icons.hpp"
#include "framework/app.hpp"
#include "framework/runtime.hpp"
#include "framework/settings_document.hpp"
#include "platform/shell_desktop_emu.hpp"

namespace kelo::desktop {

namespace {

constexpr const char* kDesktopUrl = "index.html?host=desktop";
constexpr const char* kDesktopTitle = "Kelo · 桌面";

// Every failure counts as having no tiles: no store, an unreadable board, a wrong shape. The layer
// then stays closed without an error.
bool desktop_board_has_tiles(fw::App& app) {
  auto* store = app.try_state<boards::BoardStore>();
  if (!store) return false;
  auto board = boards::read_board(*store, boards::kDesktopBoardId);
  if (!board || !board->is_object() || !board->contains("tiles")) return false;
  const core::Json& tiles = board->at("tiles");
  return tiles.is_array() && !tiles.empty();
}

// A failed attachment is only reported; the window stays open and the opening still counts as a
// success.
void attach_or_report(fw::Window& window) {
  if (auto attached = attach_to_desktop_shell(window); !attached)
    std::fprintf(stderr, "桌面层未能挂到桌面外壳：%s\n", attached.error().c_str());
}

// scale must be finite and above 0, which open_on_ui sees to before calling.
int logical(std::int32_t physical, double scale) {
  return static_cast<int>(std::lround(physical / scale));
}

// Test-only: a build failure of the window, switched on in the emulation file.
std::optional<std::string> forced_build_failure() {
  if (!core::test_hooks_enabled()) return std::nullopt;
  return platform::shell_failure("create_window");
}

void on_desktop_window_destroyed(const fw::Window& window) {
  mark_destroyed(window);
  bounds_generation().fetch_add(1);
  desktop_generation().fetch_add(1);
  restore_native_icons();
}

// Answers false when the layer is not wanted, because takeover is off or the board has no tiles;
// an error means it was wanted but could not be opened.
std::expected<bool, std::string> open_on_ui(fw::App& app) {
  if (!fw::desktop_takeover_enabled()) return false;
  if (!desktop_board_has_tiles(app)) return false;

  // An open window is shown and attached again. This path starts no watchers and leaves the bounds
  // alone.
  if (auto existing = app.windows().get(kDesktopLabel)) {
    existing->show();
    existing->unminimize();
    set_keep_below(*existing);
    attach_or_report(*existing);
    return true;
  }
  // The setting may have been switched off while the board was read: never answer true with nothing shown.
  if (!fw::desktop_takeover_enabled()) return false;
  if (app.windows().get(kDesktopLabel)) return true;

  auto bounds = monitor_union_bounds();
  if (!bounds) return std::unexpected(bounds.error());
  const UnionRect u = bounds->rect;
  const double s = std::isfinite(bounds->scale) && bounds->scale > 0 ? bounds->scale : 1.0;

  (void)hide_native_icons();

  fw::WindowOptions options{
      .label = kDesktopLabel,
      .url = kDesktopUrl,
      .title = kDesktopTitle,
      .width = logical(u.width, s),
      .height = logical(u.height, s),
      .x = logical(u.x, s),
      .y = logical(u.y, s),
      .resizable = false,
      .visible = true,
      .decorations = false,
      .transparent = true,
      .skip_taskbar = true,
      .desktop_layer = true,
  };
  std::shared_ptr<fw::Window> window;
  // A forced failure goes through the same branch as an exception from create, so a test covers
  // the real clean-up.
  std::optional<std::string> failure = forced_build_failure();
  if (!failure) {
    try {
      window = app.windows().create(options);
    } catch (const std::exception& e) {
      failure = core::exception_text(e);
    }
  }
  // The icons are already hidden and no destroy handler is registered yet, so they have to be
  // given back here or they would stay hidden with no layer in their place.
  if (failure || !window) {
    restore_native_icons();
    return std::unexpected("无法打开桌面宿主窗口：" + failure.value_or("no window"));
  }
  remember_desktop_window(app, *window, s);

  window->show();
  // Repeats the geometry in physical pixels because the logical values were rounded: at scale 1.5
  // a width of 2561 becomes 1707, which stands for 2560.5.
  set_outer_position(*window, u.x, u.y);
  set_inner_size(*window, u.width, u.height);

  // Without an X handle a native window can be neither shaped nor attached; it stays open without
  // both.
  if (is_virtual(*window) || native_handle(*window)) {
    (void)set_window_hit_region(*window, u.x, u.y, {});
    attach_or_report(*window);
  }

  start_bounds_watcher(app, window, window->label(), *bounds, next_generation(bounds_generation()));
  // The increase ends an older icon watcher.
  start_icon_watcher(app, next_generation(desktop_generation()));

  // The handler captures a plain pointer: a shared_ptr stored in the window's own handler would
  // keep the window alive.
  window->add_destroy_handler([identity = window.get()] { on_desktop_window_destroyed(*identity); });
  return true;
}

}  // namespace

std::expected<bool, std::string> open_desktop_layer(fw::App& app) {
  std::expected<bool, std::string> outcome = false;
  // The wait is what makes capturing outcome by reference possible.
  fw::run_on_ui_and_wait([&] { outcome = open_on_ui(app); });
  return outcome;
}

// Having no window to close is a success.
std::expected<void, std::string> close_desktop_layer(fw::App& app) {
  std::optional<std::string> failure;
  fw::run_on_ui_and_wait([&] {
    auto window = app.windows().get(kDesktopLabel);
    if (!window) return;
    // Exceptions are caught inside the UI task and handed back as text. If close throws, remove is
    // skipped and the window stays registered, so a later call finds it again.
    try {
      if (window->backend()) window->backend()->close();
      app.windows().remove(kDesktopLabel);
    } catch (const std::exception& e) {
      failure = core::exception_text(e);
    }
  });
  if (failure) return std::unexpected("无法关闭桌面层：" + *failure);
  return {};
}

bool desktop_window_exists(fw::App& app) {
  return app.windows().get(kDesktopLabel) != nullptr;
}

}  // namespace kelo::desktop
