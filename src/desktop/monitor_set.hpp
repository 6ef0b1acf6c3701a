#pragma once
// The monitor set as the desktop layer sees it: records, fingerprint, the union rectangle and the primary
// monitor's values.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/monitors.hpp"

namespace kelo::desktop {

using platform::MonitorInfo;
using platform::ScreenRect;

struct MonitorRecord {
  std::string name;  // empty when the monitor has none
  double scale = 1.0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct UnionRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const UnionRect&) const = default;
};

std::vector<MonitorRecord> monitor_records(const std::vector<MonitorInfo>& monitors);
// The text the fingerprint hashes; a scale is written with three decimals whatever the locale.
std::string monitor_fingerprint_text(std::vector<MonitorRecord> records);
// 64-bit FNV-1a of that text as 16 lower-case hexadecimal digits.
std::string monitor_fingerprint(const std::vector<MonitorRecord>& records);

std::optional<UnionRect> union_rect(const std::vector<ScreenRect>& rects);
std::optional<UnionRect> monitors_union_rect(const std::vector<MonitorInfo>& monitors);

// The monitors of the desktop: the emulation's, RandR's, or in browser mode (no display) the one virtual
// screen. The error is "无法枚举显示器：{}".
std::expected<std::vector<MonitorInfo>, std::string> desktop_monitors();

struct UnionBounds {
  UnionRect rect;
  double scale = 1.0;                 // the primary monitor's; 1.0 without one
  std::vector<MonitorInfo> monitors;  // the list it was measured from
};
std::expected<UnionBounds, std::string> monitor_union_bounds();

const MonitorInfo* primary_monitor(const std::vector<MonitorInfo>& monitors);
std::optional<ScreenRect> primary_work_area(const std::vector<MonitorInfo>& monitors);

}  // namespace kelo::desktop
