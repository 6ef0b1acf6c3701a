#pragma once
// Placing the desktop window in physical pixels. A native window goes through its backend on the UI thread;
// in browser mode the window is a virtual record kept here (geometry, scale, input region, attached,
// destroyed), which tests read through test_desktop_window_state.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "framework/windows.hpp"
#include "platform/x11_desktop_window.hpp"

namespace kelo::desktop {

inline constexpr const char* kDesktopLabel = "desktop";

// Starts the virtual record of a window just created (browser mode; a native window keeps its own).
void begin_virtual_record(const std::shared_ptr<fw::Window>& window, double scale);
void mark_destroyed(const fw::Window& window);

// From any thread: a native window is asked on the UI thread.
std::expected<std::pair<int, int>, std::string> outer_position(fw::Window& window);
std::expected<std::pair<int, int>, std::string> inner_size(fw::Window& window);
std::expected<double, std::string> scale_factor(fw::Window& window);
void set_outer_position(fw::Window& window, std::int32_t x, std::int32_t y);
// Each side clamped to 0 .. 4,294,967,295.
void set_inner_size(fw::Window& window, std::int64_t width, std::int64_t height);
void set_keep_below(fw::Window& window);

// The X window of a native window; the virtual window has no handle.
std::expected<unsigned long, std::string> native_handle(fw::Window& window);
bool is_virtual(const fw::Window& window);

// The virtual window's region (window-relative rectangles); a native window's lives in the X server.
void set_virtual_input_region(const fw::Window& window, std::vector<platform::InputRect> rects);

// Joins the desktop window to the desktop: desktop type, bottom of the stacking order. On X11 the type hint
// is set before mapping (WindowOptions::desktop_layer); this checks it took and lowers the window.
std::expected<void, std::string> attach_to_desktop_shell(fw::Window& window);

// {"label","x","y","width","height","scale","input_region":[{x,y,width,height}],"attached","destroyed"} of
// the latest virtual desktop window, or null.
core::OrderedJson virtual_window_view();

}  // namespace kelo::desktop
