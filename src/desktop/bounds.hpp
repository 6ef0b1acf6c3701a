#pragma once
// DesktopBounds, the record the desktop host page converts the desktop board's rectangles with, and the
// watcher that keeps the desktop window on the monitor union and tells the page when anything changed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "desktop/monitor_set.hpp"
#include "framework/windows.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::desktop {

inline constexpr const char* kBoundsEvent = "desktop://bounds";
inline constexpr const char* kBoundsThreadName = "kelo-bounds";
inline constexpr std::chrono::nanoseconds kBoundsPeriod{1'500'000'000};

struct DesktopBounds {
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  double scale = 1.0;
  std::uint32_t primary_width = 0;
  std::uint32_t primary_height = 0;
  std::optional<ScreenRect> primary_work_area;
  std::string fingerprint;
};

core::OrderedJson to_json(const DesktopBounds& bounds);

// The primary monitor's size (0 × 0 without one).
std::pair<std::uint32_t, std::uint32_t> primary_size(const std::vector<MonitorInfo>& monitors);

// Started by the opening with the monitors and union it measured, which are the watcher's baseline (so a
// change made while the thread starts is still seen); ends once bounds_generation differs from generation.
void start_bounds_watcher(fw::App& app, std::shared_ptr<fw::Window> window, std::string label,
                          const UnionBounds& measured, std::uint64_t generation);

}  // namespace kelo::desktop
