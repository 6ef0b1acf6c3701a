/*
 * Turns invocations into calls on the desktop layer, monitor, hit-region and layout-document code,
 * and the results into command replies. An error text from below becomes the command's error,
 * sometimes behind a prefix naming the failed step, and a command with nothing to tell answers
 * null. The bounds and hit-region commands work on the window looked up by the invocation's label
 * and fail when there is none. Monitors and positions are read afresh at each call, so a reply
 * holds for that moment only.
 */
#include "desktop/layer_commands.hpp"

#include <sys/stat.h>
#include <cstdlib>
#include <cstring>

#include "desktop/bounds.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/hit_region.hpp"
#include "desktop/layer.hpp"
#include "desktop/layout_documents.hpp"
#include "desktop/monitor_set.hpp"
#include "desktop/native_icons.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"

namespace kelo::desktop {

namespace {

constexpr const char* kNotAWindow = "current webview is not a WebviewWindow";

}  // namespace

fw::CommandResult cmd_open_desktop_window(fw::Invocation& inv) {
  auto opened = open_desktop_layer(*inv.app);
  if (!opened) return std::unexpected(opened.error());
  // False is a successful reply too, so a caller has to look at the value and not just for an
  // error.
  return *opened;
}

fw::CommandResult cmd_close_desktop_window(fw::Invocation& inv) {
  if (auto closed = close_desktop_layer(*inv.app); !closed) return std::unexpected(closed.error());
  return nullptr;
}

fw::CommandResult cmd_desktop_window_open(fw::Invocation& inv) {
  return desktop_window_exists(*inv.app);
}

// The marker's presence is the whole answer; its content is not read. lstat does not follow links,
// so a dangling link in the marker's place still counts as hidden.
fw::CommandResult cmd_desktop_native_overlay_hidden(fw::Invocation&) {
  struct stat st {};
  return ::lstat(hidden_marker_path().c_str(), &st) == 0;
}

fw::CommandResult cmd_desktop_screen_bounds(fw::Invocation& inv) {
  auto window = inv.app->windows().get(inv.label);
  if (!window) return std::unexpected(std::string(kNotAWindow));
  auto monitors = desktop_monitors();
  if (!monitors) return std::unexpected(monitors.error());
  auto u = monitors_union_rect(*monitors);
  if (!u) return std::unexpected(std::string("无法获取显示器范围"));
  auto position = outer_position(*window);
  if (!position) return std::unexpected("无法获取窗口位置：" + position.error());
  const auto [pw, ph] = primary_size(*monitors);
  // The origin is the window's own outer position while the size is that of the monitors' union,
  // so the two can disagree when the window does not sit at the union's corner. A scale that
  // cannot be read becomes 1.0 instead of failing the command.
  DesktopBounds bounds{position->first,
                       position->second,
                       u->width,
                       u->height,
                       scale_factor(*window).value_or(1.0),
                       pw,
                       ph,
                       primary_work_area(*monitors),
                       monitor_fingerprint(monitor_records(*monitors))};
  return to_json(bounds);
}

fw::CommandResult cmd_desktop_monitor_fingerprint(fw::Invocation&) {
  auto monitors = desktop_monitors();
  if (!monitors) return std::unexpected(monitors.error());
  return monitor_fingerprint(monitor_records(*monitors));
}

fw::CommandResult cmd_desktop_set_hit_rects(fw::Invocation& inv) {
  fw::Args args(inv);
  auto rects = args.req<std::vector<PhysicalRect>>("rects");
  if (!args) return args.failure();
  auto window = inv.app->windows().get(inv.label);
  if (!window) return std::unexpected(std::string(kNotAWindow));
  // The position is read at each call and handed over with the rectangles; without it the region
  // is left as it was.
  auto position = outer_position(*window);
  if (!position) return std::unexpected("无法获取窗口位置：" + position.error());
  if (auto set = set_window_hit_region(*window, position->first, position->second, rects); !set)
    return std::unexpected(set.error());
  return nullptr;
}

fw::CommandResult cmd_desktop_layout_profiles_get(fw::Invocation& inv) {
  return core::OrderedJson(layout_profiles_get(inv.app->state<DesktopState>()));
}

fw::CommandResult cmd_desktop_layout_profile_save(fw::Invocation& inv) {
  fw::Args args(inv);
  auto fingerprint = args.req<std::string>("fingerprint");
  auto rects = args.req<core::Json>("rects");
  if (!args) return args.failure();
  if (auto saved = layout_profile_save(inv.app->state<DesktopState>(), fingerprint, rects); !saved)
    return std::unexpected(saved.error());
  return nullptr;
}

// Takes no lock, unlike the saving command, which goes through the shared state.
fw::CommandResult cmd_desktop_loose_get(fw::Invocation&) {
  auto doc = loose_get();
  if (!doc) return std::unexpected(doc.error());
  return core::OrderedJson(*doc);
}

fw::CommandResult cmd_desktop_loose_set(fw::Invocation& inv) {
  fw::Args args(inv);
  auto data = args.req<core::Json>("data");
  if (!args) return args.failure();
  if (auto saved = loose_set(inv.app->state<DesktopState>(), data); !saved)
    return std::unexpected(saved.error());
  return nullptr;
}

fw::CommandResult cmd_test_desktop_window_state(fw::Invocation& inv) {
  return virtual_window_view(*inv.app);
}

}  // namespace kelo::desktop
