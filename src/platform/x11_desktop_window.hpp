#pragma once
// X11 calls on the desktop layer's window, by its X window id, over a private connection.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kelo::platform {

// A rectangle of the X Shape protocol: window-relative, 16 bits.
struct InputRect {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

enum class InputRegionError { Connection, Shape };
struct InputRegionFailure {
  InputRegionError kind;
  std::string text;
};

// Makes the union of rects the window's input region (ShapeInput, ShapeSet); an empty list lets every click
// through.
std::expected<void, InputRegionFailure> set_input_region(unsigned long xid,
                                                         const std::vector<InputRect>& rects);

// The window's input region as the server holds it (for checks).
std::expected<std::vector<InputRect>, std::string> input_region(unsigned long xid);

// Whether _NET_WM_WINDOW_TYPE names _NET_WM_WINDOW_TYPE_DESKTOP.
std::expected<bool, std::string> has_desktop_type(unsigned long xid);

// Lowers the window to the bottom of its stacking order.
std::expected<void, std::string> lower_window(unsigned long xid);

}  // namespace kelo::platform
