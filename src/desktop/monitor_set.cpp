/*
 * Reads the monitors and derives from them a fingerprint that identifies the configuration and a
 * rectangle that encloses all of them. The fingerprint path reduces monitors to records, sorts
 * them, writes them as text and hashes that text. The rectangle path clamps each far edge to 32
 * bits before taking the extremes. Apart from reading the monitors, the functions work purely on
 * the lists they are given.
 */
#include "desktop/monitor_set.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kelo::desktop {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// right − left in 32 bits, wrapping as the width of an over-wide union does; unsigned, so no overflow.
std::int32_t wrapping_difference(std::int32_t high, std::int32_t low) {
  // Example: 2147483647 minus -2147483648 gives 0xFFFFFFFF, which reads as -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low));
}

// Three fixed decimals make 1.25 read as "1.250". A scale too long for the buffer adds nothing.
void append_scale(std::string& out, double scale) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, scale, std::chars_format::fixed, 3);
  if (ec == std::errc()) out.append(buffer, end);
}

}  // namespace

std::vector<MonitorRecord> monitor_records(const std::vector<MonitorInfo>& monitors) {
  std::vector<MonitorRecord> out;
  out.reserve(monitors.size());
  for (const auto& m : monitors)
    out.push_back({m.name, m.scale, m.x, m.y, m.width, m.height});
  return out;
}

std::string monitor_fingerprint_text(std::vector<MonitorRecord> records) {
  std::stable_sort(records.begin(), records.end(), [](const MonitorRecord& a, const MonitorRecord& b) {
    if (a.name != b.name) return a.name < b.name;
    if (a.x != b.x) return a.x < b.x;
    return a.y < b.y;
  });
  std::string text;
  for (const auto& r : records) {
    text += r.name;
    text += '@';
    text += std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
            std::to_string(r.height);
    text += '@';
    append_scale(text, r.scale);
    text += '|';
  }
  return text;
}

std::string monitor_fingerprint(const std::vector<MonitorRecord>& records) {
  std::uint64_t hash = kFnvOffset;
  for (unsigned char byte : monitor_fingerprint_text(records)) {
    // FNV-1a mixes the byte in before multiplying; the product wraps modulo 2^64 by design.
    hash ^= byte;
    hash *= kFnvPrime;
  }
  char digits[17];
  auto [end, ec] = std::to_chars(digits, digits + 16, hash, 16);
  const std::string hex(digits, end);
  // to_chars writes no leading zeros, so a hash of 0x1f is padded with 14 of them to keep the
  // width at 16.
  return std::string(16 - hex.size(), '0') + hex;
}

std::optional<UnionRect> union_rect(const std::vector<ScreenRect>& rects) {
  if (rects.empty()) return std::nullopt;
  std::int32_t left = std::numeric_limits<std::int32_t>::max();
  std::int32_t top = std::numeric_limits<std::int32_t>::max();
  std::int32_t right = std::numeric_limits<std::int32_t>::min();
  std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
  for (const auto& r : rects) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    // The sum is made in 64 bits and then clamped, so a far edge beyond the 32-bit range stops at
    // its limit. Monitors at x -1920 (1920 wide) and x 0 (2560 wide) give left -1920, right 2560
    // and width 4480.
    right = std::max(right, saturate(std::int64_t{r.x} + r.width));
    bottom = std::max(bottom, saturate(std::int64_t{r.y} + r.height));
  }
  return UnionRect{left, top, wrapping_difference(right, left), wrapping_difference(bottom, top)};
}

std::optional<UnionRect> monitors_union_rect(const std::vector<MonitorInfo>& monitors) {
  std::vector<ScreenRect> rects;
  rects.reserve(monitors.size());
  for (const auto& m : monitors)
    rects.push_back({m.x, m.y, m.width, m.height});
  return union_rect(rects);
}

std::expected<std::vector<MonitorInfo>, std::string> desktop_monitors() {
  auto read = platform::read_monitors();
  if (!read) return std::unexpected("无法枚举显示器：" + read.error());
  // A list that is present is returned even when empty; the union then has no value and its
  // callers report that.
  if (*read) return std::move(**read);
  // Browser mode: the virtual windows sit on one screen of their own.
  MonitorInfo screen;
  screen.name = "virtual";
  screen.width = 1920;
  screen.height = 1080;
  screen.primary = true;
  screen.work_area = ScreenRect{0, 0, 1920, 1080};
  return std::vector<MonitorInfo>{screen};
}

std::expected<UnionBounds, std::string> monitor_union_bounds() {
  auto monitors = desktop_monitors();
  if (!monitors) return std::unexpected(monitors.error());
  auto u = monitors_union_rect(*monitors);
  if (!u) return std::unexpected(std::string("无法获取显示器范围"));
  const MonitorInfo* primary = primary_monitor(*monitors);
  // The scale is read before the list is moved, as a braced list is evaluated left to right;
  // primary points into that list.
  return UnionBounds{*u, primary ? primary->scale : 1.0, std::move(*monitors)};
}

// The first monitor marked primary wins. The pointer is into the caller's vector and lasts only
// while that is unchanged.
const MonitorInfo* primary_monitor(const std::vector<MonitorInfo>& monitors) {
  for (const auto& m : monitors)
    if (m.primary) return &m;
  return nullptr;
}

std::optional<ScreenRect> primary_work_area(const std::vector<MonitorInfo>& monitors) {
  const MonitorInfo* primary = primary_monitor(monitors);
  if (!primary) return std::nullopt;
  return primary->work_area;
}

}  // namespace kelo::desktop
