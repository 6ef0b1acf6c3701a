#pragma once
// The desktop window's clickable region: the page's rectangles in screen pixels become window-relative X
// Shape rectangles.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "framework/windows.hpp"
#include "platform/x11_desktop_window.hpp"

namespace kelo::desktop {

struct PhysicalRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// An object with the four members (others ignored) or an array of four numbers in that order.
std::optional<std::string> convert_arg(const core::Json& v, PhysicalRect& out);

// Window-relative rectangles in 64 bits: empty or negative ones are dropped, the rest clipped to the window
// (width × height) and so to the 16 bits of the Shape protocol.
std::vector<platform::InputRect> window_input_rects(std::int32_t origin_x, std::int32_t origin_y,
                                                    std::int64_t window_width, std::int64_t window_height,
                                                    const std::vector<PhysicalRect>& rects);

// Sets the region of window, whose outer position is the origin; errors "无法创建窗口区域",
// "无法设置桌面层窗口区域", "无法获取桌面窗句柄：{}".
std::expected<void, std::string> set_window_hit_region(fw::Window& window, std::int32_t origin_x,
                                                       std::int32_t origin_y,
                                                       const std::vector<PhysicalRect>& rects);

}  // namespace kelo::desktop
