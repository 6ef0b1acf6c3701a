/*
 * Reads monitors from the emulated desktop's JSON state and chooses between that and RandR. The
 * emulation is asked first, and its answer is final once it has a "monitors" array, even an empty
 * or failing one. RandR is asked only without such an array and with DISPLAY set.
 */
#include "platform/monitors.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/json.hpp"
#include "platform/shell_desktop_emu.hpp"

namespace kelo::platform {

namespace {

// Gives nothing for a missing member, a fraction or a number outside T, so nothing wraps: -5 for
// an unsigned width and 3000000000 for a 32-bit x are both refused. Unsigned values are compared
// as such, because those above the signed 64-bit range would turn negative. T's maximum must
// itself fit in a signed 64-bit integer.
template <typename T>
std::optional<T> integer_member(const core::Json& object, const char* key) {
  if (!object.contains(key)) return std::nullopt;
  const core::Json& value = object.at(key);
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(v);
  }
  const auto v = value.get<std::int64_t>();
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(v);
}

std::optional<ScreenRect> rect_from(const core::Json& v) {
  if (!v.is_object()) return std::nullopt;
  auto x = integer_member<std::int32_t>(v, "x");
  auto y = integer_member<std::int32_t>(v, "y");
  auto w = integer_member<std::uint32_t>(v, "width");
  auto h = integer_member<std::uint32_t>(v, "height");
  if (!x || !y || !w || !h) return std::nullopt;
  return ScreenRect{*x, *y, *w, *h};
}

}  // namespace

// The outer optional says whether the emulation is in charge, the inner expected whether its list
// could be read.
std::optional<std::expected<std::vector<MonitorInfo>, std::string>> emulated_monitors() {
  // A state that cannot be read counts as an empty one, which leaves the monitors to the real
  // display.
  const core::Json state = shell_emu_read().value_or(core::Json::object());
  if (!state.contains("monitors") || !state.at("monitors").is_array()) return std::nullopt;
  // Checked after the array test, so the failure switch has no effect unless the state lists
  // monitors.
  if (auto failure = shell_failure("monitors")) return std::unexpected(*failure);
  const core::Json& list = state.at("monitors");
  std::vector<MonitorInfo> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const core::Json& m = list[i];
    auto rect = rect_from(m);
    if (!rect) continue;  // an entry the emulation cannot describe is no monitor
    MonitorInfo info;
    if (m.contains("name") && m.at("name").is_string()) info.name = m.at("name").get<std::string>();
    info.x = rect->x;
    info.y = rect->y;
    info.width = rect->width;
    info.height = rect->height;
    if (m.contains("scale") && m.at("scale").is_number()) info.scale = m.at("scale").get<double>();
    if (m.contains("primary") && m.at("primary").is_boolean()) info.primary = m.at("primary").get<bool>();
    // A missing or malformed work area becomes the whole monitor, so each emulated monitor has
    // one.
    if (m.contains("work_area")) info.work_area = rect_from(m.at("work_area"));
    if (!info.work_area) info.work_area = *rect;
    out.push_back(std::move(info));
  }
  return out;
}

std::expected<std::optional<std::vector<MonitorInfo>>, std::string> read_monitors() {
  if (auto emulated = emulated_monitors()) {
    if (!*emulated) return std::unexpected(emulated->error());
    return std::optional(std::move(**emulated));
  }
  const char* display = std::getenv("DISPLAY");
  // No display is a success without a list, which callers can tell from an error and from a list
  // with no monitors.
  if (!display || !*display) return std::optional<std::vector<MonitorInfo>>();
  auto monitors = randr_monitors(display);
  if (!monitors) return std::unexpected(monitors.error());
  return std::optional(std::move(*monitors));
}

}  // namespace kelo::platform
