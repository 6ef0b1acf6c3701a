/*
 * Passes placement calls on to the window's backend and keeps the virtual window's record for
 * tests. Where the two modes differ, the code asks fw::virtual_backend, whose null answer means a
 * native window. remember_desktop_window puts the record into DesktopState, and
 * virtual_window_view later turns it into JSON without needing the window itself. Nothing here
 * takes a lock, because the state is touched on the UI thread alone.
 */
#include "desktop/desktop_window.hpp"

#include <algorithm>
#include <limits>

#include "core/ui_thread.hpp"
#include "desktop/desktop_state.hpp"
#include "framework/app.hpp"
#include "framework/windows_virtual.hpp"

namespace kelo::desktop {

namespace {

// Clamps before the cast, which alone would wrap: -5 becomes 0 here instead of 4,294,967,291, and
// 5,000,000,000 becomes 4,294,967,295.
std::uint32_t clamp_u32(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

bool is_virtual(const fw::Window& window) {
  return fw::virtual_backend(window) != nullptr;
}

// A native window leaves the state as it was. For a virtual one the state takes shared ownership
// of the record in place of the previous one, so it can still be read once the window is gone.
void remember_desktop_window(fw::App& app, fw::Window& window, double scale) {
  KELO_ASSERT_UI_THREAD();
  auto* virtual_window = fw::virtual_backend(window);
  if (!virtual_window) return;
  virtual_window->set_scale_factor(scale);
  app.state<DesktopState>().latest_virtual_window = virtual_window->record();
}

void mark_destroyed(const fw::Window& window) {
  KELO_ASSERT_UI_THREAD();
  if (auto* virtual_window = fw::virtual_backend(window)) virtual_window->mark_destroyed();
}

std::expected<std::pair<int, int>, std::string> outer_position(fw::Window& window) {
  KELO_ASSERT_UI_THREAD();
  return window.backend()->outer_position();
}

std::expected<std::pair<int, int>, std::string> inner_size(fw::Window& window) {
  KELO_ASSERT_UI_THREAD();
  return window.backend()->inner_size();
}

std::expected<double, std::string> scale_factor(fw::Window& window) {
  KELO_ASSERT_UI_THREAD();
  return window.backend()->scale_factor();
}

void set_outer_position(fw::Window& window, std::int32_t x, std::int32_t y) {
  KELO_ASSERT_UI_THREAD();
  window.backend()->set_outer_position(x, y);
}

void set_inner_size(fw::Window& window, std::int64_t width, std::int64_t height) {
  KELO_ASSERT_UI_THREAD();
  window.backend()->set_inner_size(clamp_u32(width), clamp_u32(height));
}

void set_keep_below(fw::Window& window) {
  KELO_ASSERT_UI_THREAD();
  window.backend()->set_keep_below(true);
}

std::expected<unsigned long, std::string> native_handle(fw::Window& window) {
  KELO_ASSERT_UI_THREAD();
  return window.backend()->x11_window();
}

void set_virtual_input_region(const fw::Window& window, std::vector<platform::InputRect> rects) {
  KELO_ASSERT_UI_THREAD();
  if (auto* virtual_window = fw::virtual_backend(window)) virtual_window->set_input_region(std::move(rects));
}

// May be called again for a window that is already open, as open_on_ui does. The virtual window
// has no X handle, so it must leave before native_handle is asked; it only notes the attachment.
std::expected<void, std::string> attach_to_desktop_shell(fw::Window& window) {
  KELO_ASSERT_UI_THREAD();
  if (auto* virtual_window = fw::virtual_backend(window)) {
    virtual_window->mark_attached();
    return {};
  }
  auto xid = native_handle(window);
  if (!xid) return std::unexpected(xid.error());
  auto desktop_type = platform::has_desktop_type(*xid);
  // A failed query and a window that lacks the desktop type end in the same message, and neither
  // goes on to the lowering.
  if (!desktop_type || !*desktop_type) return std::unexpected(std::string("无法把桌面层改成工具窗样式"));
  if (auto lowered = platform::lower_window(*xid); !lowered)
    return std::unexpected("无法把桌面层压回 z 序底部：" + lowered.error());
  return {};
}

core::OrderedJson virtual_window_view(fw::App& app) {
  KELO_ASSERT_UI_THREAD();
  const auto latest = app.state<DesktopState>().latest_virtual_window;
  if (!latest) return nullptr;
  // Made an array from the start, so that an empty region is written as [] and not as null.
  core::OrderedJson region = core::OrderedJson::array();
  for (const auto& r : latest->input_region)
    region.push_back({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
  core::OrderedJson view;
  view["label"] = latest->label;
  view["x"] = latest->x;
  view["y"] = latest->y;
  view["width"] = latest->width;
  view["height"] = latest->height;
  view["scale"] = latest->scale;
  view["input_region"] = std::move(region);
  view["attached"] = latest->attached;
  view["destroyed"] = latest->destroyed;
  return view;
}

}  // namespace kelo::desktop
