#pragma once
// Placing the desktop window in physical pixels, through the window's backend in both modes: the native one
// (GTK and X11), or in browser mode the virtual one, which keeps what it is told (geometry, scale, input
// region, attached, destroyed) for tests to read through test_desktop_window_state.
//
// Every function here runs on the UI thread only (asserted); a caller on another thread hops there once for
// the whole sequence of calls it makes.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "framework/windows.hpp"
#include "platform/x11_desktop_window.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::desktop {

inline constexpr const char* kDesktopLabel = "desktop";

// A desktop window just created: a virtual one takes the primary monitor's scale and becomes the one
// test_desktop_window_state shows (a native window knows its scale and keeps its own state).
void remember_desktop_window(fw::App& app, fw::Window& window, double scale);
void mark_destroyed(const fw::Window& window);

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
// the latest virtual desktop window of app, or null.
core::OrderedJson virtual_window_view(fw::App& app);

}  // namespace kelo::desktop
