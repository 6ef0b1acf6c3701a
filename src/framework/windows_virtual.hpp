#pragma once
// The backend of a window that no native host backs (browser mode, tests): it carries nothing out and keeps
// what it is told (placement in physical pixels, scale, keep-below, input region, attached, closed,
// destroyed), so that code placing a window calls one interface in both modes and tests can read it back.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/windows.hpp"
#include "platform/x11_desktop_window.hpp"

namespace kelo::fw {

// What a virtual window was told. It outlives its window when held (a test looks at a window just closed).
struct VirtualWindowRecord {
  std::string label;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;  // the virtual screen's
  bool keep_below = false;
  std::vector<platform::InputRect> input_region;  // window-relative; empty: clicks pass everywhere
  bool attached = false;                          // joined to the desktop as its layer
  bool closed = false;
  bool destroyed = false;
};

// Every method runs on the UI thread only (asserted), as the native backend's do.
class VirtualWindowBackend final : public WindowBackend {
 public:
  // Placed where the options say (a missing position is 0, 0), at scale 1.
  explicit VirtualWindowBackend(const WindowOptions& options);

  // There is nothing to show, move or close: the window's kept state says what the page sees. Closing
  // leaves the record for those who hold it.
  void show() override;
  void hide() override;
  void minimize() override;
  void unminimize() override;
  void focus() override;
  void set_maximized(bool maximized) override;
  void close() override;
  // The page is attached through the window's sink; a virtual window has none of its own.
  void deliver(const std::string& frame) override;

  std::expected<std::pair<int, int>, std::string> outer_position() override;
  // Each side at most INT_MAX.
  std::expected<std::pair<int, int>, std::string> inner_size() override;
  bool set_outer_position(int x, int y) override;
  bool set_inner_size(std::uint32_t width, std::uint32_t height) override;
  std::expected<double, std::string> scale_factor() override;
  std::expected<unsigned long, std::string> x11_window() override;
  void set_keep_below(bool below) override;

  // What only a virtual window is told: the native ones learn these from the display and the X server.
  void set_scale_factor(double scale);
  void set_input_region(std::vector<platform::InputRect> rects);
  void mark_attached();
  void mark_destroyed();

  std::shared_ptr<const VirtualWindowRecord> record() const { return record_; }

 private:
  std::shared_ptr<VirtualWindowRecord> record_;
};

// The window's virtual backend; null when a native one backs it.
VirtualWindowBackend* virtual_backend(const Window& window);

}  // namespace kelo::fw
