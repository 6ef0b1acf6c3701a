#pragma once
// The monitors of the desktop in physical pixels: the emulated shell desktop's "monitors" when it names
// them, else RandR 1.5 over a private X connection (never the UI thread's), else none (no display).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kelo::platform {

struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct MonitorInfo {
  std::string name;  // empty when the monitor has none
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
  bool primary = false;
  std::optional<ScreenRect> work_area;
};

// The monitor list, or none when neither the emulation names monitors nor a display is named; the error is
// the reason the list could not be read.
std::expected<std::optional<std::vector<MonitorInfo>>, std::string> read_monitors();

// The emulation's "monitors" when that member is an array, with its failure switch "monitors".
std::optional<std::expected<std::vector<MonitorInfo>, std::string>> emulated_monitors();

// XRRGetMonitors on display_name (nullptr: $DISPLAY). The primary monitor's work area is _NET_WORKAREA
// clipped to it (the monitor itself without one); without a primary the first monitor counts as primary.
std::expected<std::vector<MonitorInfo>, std::string> randr_monitors(const char* display_name);

}  // namespace kelo::platform
