/*
 * Turns the page's rectangles in screen pixels into the input region of the desktop window.
 * convert_arg reads one rectangle from JSON; set_window_hit_region asks the window for its size,
 * has window_input_rects shift and clip the list, and gives the result to the virtual window or to
 * the X server. An empty list is passed on like any other, which open_on_ui uses for a new window.
 */
#include "desktop/hit_region.hpp"

#include <algorithm>

#include "desktop/desktop_window.hpp"
#include "framework/args.hpp"

namespace kelo::desktop {

namespace {

// The Shape protocol carries 16-bit positions and sizes.
constexpr std::int64_t kShapeLimit = 32767;

std::optional<std::string> take_i32(const core::Json& v, std::int32_t& out) {
  return fw::convert_arg(v, out);
}

}  // namespace

// The members are filled one after another, so after an error out may hold a mix of new and old
// values and should be discarded.
std::optional<std::string> convert_arg(const core::Json& v, PhysicalRect& out) {
  if (v.is_array()) {
    if (v.size() != 4) return fw::invalid_value(v, "struct PhysicalRect with 4 elements");
    if (auto e = take_i32(v[0], out.x)) return e;
    if (auto e = take_i32(v[1], out.y)) return e;
    if (auto e = take_i32(v[2], out.width)) return e;
    if (auto e = take_i32(v[3], out.height)) return e;
    return std::nullopt;
  }
  if (!v.is_object()) return fw::invalid_type(v, "struct PhysicalRect");
  // All four are looked for before any is converted: a missing member is reported ahead of a wrong
  // type, and the at calls below cannot throw.
  for (const char* key : {"x", "y", "width", "height"})
    if (!v.contains(key)) return "missing field `" + std::string(key) + "`";
  if (auto e = take_i32(v.at("x"), out.x)) return e;
  if (auto e = take_i32(v.at("y"), out.y)) return e;
  if (auto e = take_i32(v.at("width"), out.width)) return e;
  if (auto e = take_i32(v.at("height"), out.height)) return e;
  return std::nullopt;
}

std::vector<platform::InputRect> window_input_rects(std::int32_t origin_x, std::int32_t origin_y,
                                                    std::int64_t window_width, std::int64_t window_height,
                                                    const std::vector<PhysicalRect>& rects) {
  // A negative size counts as 0, which drops every rectangle below. A window wider than 32767 is
  // cut there, so that no edge exceeds the protocol's range.
  const std::int64_t right_edge = std::min(std::max<std::int64_t>(window_width, 0), kShapeLimit);
  const std::int64_t bottom_edge = std::min(std::max<std::int64_t>(window_height, 0), kShapeLimit);
  std::vector<platform::InputRect> out;
  for (const auto& r : rects) {
    if (r.width <= 0 || r.height <= 0) continue;
    // The difference of two 32-bit values may not fit 32 bits, hence the wider type. With origin_x
    // 1920, a rectangle at x 1900 of width 100 has left -20 and right 80, and is kept as 0 with
    // width 80.
    const std::int64_t left = std::int64_t{r.x} - origin_x;
    const std::int64_t top = std::int64_t{r.y} - origin_y;
    const std::int64_t right = std::min(left + r.width, right_edge);
    const std::int64_t bottom = std::min(top + r.height, bottom_edge);
    const std::int64_t clipped_left = std::max<std::int64_t>(left, 0);
    const std::int64_t clipped_top = std::max<std::int64_t>(top, 0);
    // Nothing is left inside the window: in one 1920 wide, left 2000 and width 100 give right
    // 1920, which is not beyond left.
    if (right <= clipped_left || bottom <= clipped_top) continue;
    // Both edges now lie within 0 to 32767, so the narrowing casts lose nothing.
    out.push_back({static_cast<std::int16_t>(clipped_left), static_cast<std::int16_t>(clipped_top),
                   static_cast<std::uint16_t>(right - clipped_left),
                   static_cast<std::uint16_t>(bottom - clipped_top)});
  }
  return out;
}

std::expected<void, std::string> set_window_hit_region(fw::Window& window, std::int32_t origin_x,
                                                       std::int32_t origin_y,
                                                       const std::vector<PhysicalRect>& rects) {
  auto size = inner_size(window);
  // Without a size to clip to the rectangles are kept to what the protocol carries.
  const std::int64_t width = size ? size->first : kShapeLimit;
  const std::int64_t height = size ? size->second : kShapeLimit;
  auto shaped = window_input_rects(origin_x, origin_y, width, height, rects);
  // This has to come before native_handle, since a virtual window has no handle to give.
  if (is_virtual(window)) {
    set_virtual_input_region(window, std::move(shaped));
    return {};
  }
  auto xid = native_handle(window);
  if (!xid) return std::unexpected("无法获取桌面窗句柄：" + xid.error());
  auto set = platform::set_input_region(*xid, shaped);
  if (!set) {
    return std::unexpected(std::string(set.error().kind == platform::InputRegionError::Connection
                                           ? "无法创建窗口区域"
                                           : "无法设置桌面层窗口区域"));
  }
  return {};
}

}  // namespace kelo::desktop
