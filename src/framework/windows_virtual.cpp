/*
 * Stands in for a real window by reading and writing one shared record. The setters overwrite its
 * fields and the getters answer from them, so a position, size or scale set earlier is what comes
 * back, and the setters that return a result report success. The record is held through a shared
 * pointer, and the backend stays its only writer because record() hands it out as const.
 */
#include "framework/windows_virtual.hpp"

#include <algorithm>
#include <limits>

#include "core/ui_thread.hpp"

namespace kelo::fw {

VirtualWindowBackend::VirtualWindowBackend(const WindowOptions& options)
    : record_(std::make_shared<VirtualWindowRecord>()) {
  record_->label = options.label;
  record_->x = options.x.value_or(0);
  record_->y = options.y.value_or(0);
  // A negative size becomes 0 before the cast; without the clamp, -5 would wrap to 4294967291.
  record_->width = static_cast<std::uint32_t>(std::max(options.width, 0));
  record_->height = static_cast<std::uint32_t>(std::max(options.height, 0));
}

// This call and the ones down to set_maximized leave the record untouched, so the record cannot
// tell whether the window was shown, minimized or focused.
void VirtualWindowBackend::show() {
  KELO_ASSERT_UI_THREAD();
}
void VirtualWindowBackend::hide() {
  KELO_ASSERT_UI_THREAD();
}
void VirtualWindowBackend::minimize() {
  KELO_ASSERT_UI_THREAD();
}
void VirtualWindowBackend::unminimize() {
  KELO_ASSERT_UI_THREAD();
}
void VirtualWindowBackend::focus() {
  KELO_ASSERT_UI_THREAD();
}
void VirtualWindowBackend::set_maximized(bool) {
  KELO_ASSERT_UI_THREAD();
}

void VirtualWindowBackend::close() {
  KELO_ASSERT_UI_THREAD();
  // Separate from destroyed, which only mark_destroyed() sets: a record can be closed and not yet
  // destroyed.
  record_->closed = true;
}

void VirtualWindowBackend::deliver(const std::string&) {
  KELO_ASSERT_UI_THREAD();
}

std::expected<std::pair<int, int>, std::string> VirtualWindowBackend::outer_position() {
  KELO_ASSERT_UI_THREAD();
  return std::pair{int{record_->x}, int{record_->y}};
}

std::expected<std::pair<int, int>, std::string> VirtualWindowBackend::inner_size() {
  KELO_ASSERT_UI_THREAD();
  // The record keeps the full unsigned value and only the answer is capped: a stored width of
  // 3000000000 is returned as 2147483647, where a plain cast would turn negative.
  constexpr std::uint32_t kMax = std::numeric_limits<int>::max();
  return std::pair{static_cast<int>(std::min(record_->width, kMax)),
                   static_cast<int>(std::min(record_->height, kMax))};
}

bool VirtualWindowBackend::set_outer_position(int x, int y) {
  KELO_ASSERT_UI_THREAD();
  record_->x = x;
  record_->y = y;
  return true;
}

bool VirtualWindowBackend::set_inner_size(std::uint32_t width, std::uint32_t height) {
  KELO_ASSERT_UI_THREAD();
  record_->width = width;
  record_->height = height;
  return true;
}

std::expected<double, std::string> VirtualWindowBackend::scale_factor() {
  KELO_ASSERT_UI_THREAD();
  return record_->scale;
}

std::expected<unsigned long, std::string> VirtualWindowBackend::x11_window() {
  KELO_ASSERT_UI_THREAD();
  return std::unexpected(std::string("a virtual window has no native handle"));
}

void VirtualWindowBackend::set_keep_below(bool below) {
  KELO_ASSERT_UI_THREAD();
  record_->keep_below = below;
}

void VirtualWindowBackend::set_scale_factor(double scale) {
  KELO_ASSERT_UI_THREAD();
  record_->scale = scale;
}

void VirtualWindowBackend::set_input_region(std::vector<platform::InputRect> rects) {
  KELO_ASSERT_UI_THREAD();
  // Replaces the whole region; rectangles given earlier are not kept.
  record_->input_region = std::move(rects);
}

void VirtualWindowBackend::mark_attached() {
  KELO_ASSERT_UI_THREAD();
  record_->attached = true;
}

void VirtualWindowBackend::mark_destroyed() {
  KELO_ASSERT_UI_THREAD();
  record_->destroyed = true;
}

VirtualWindowBackend* virtual_backend(const Window& window) {
  // The cast also yields null when the window has no backend at all. The pointer is borrowed and
  // must not be deleted by the caller.
  return dynamic_cast<VirtualWindowBackend*>(window.backend());
}

}  // namespace kelo::fw
