#include "desktop/desktop_window.hpp"

#include <algorithm>
#include <limits>
#include <mutex>

#include "framework/runtime.hpp"

namespace kelo::desktop {

namespace {

struct VirtualRecord {
  std::weak_ptr<fw::Window> window;
  const fw::Window* identity = nullptr;
  std::string label;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
  std::vector<platform::InputRect> input_region;
  bool attached = false;
  bool destroyed = false;
};

struct Records {
  std::mutex mutex;
  std::optional<VirtualRecord> latest;
};

Records& records() {
  static auto* r = new Records;
  return *r;
}

template <typename F>
auto on_ui(F&& f) -> decltype(f()) {
  std::optional<decltype(f())> out;
  fw::run_on_ui_and_wait([&] { out.emplace(f()); });
  return std::move(*out);
}

// Runs change on the virtual record of window; false when window has none.
template <typename F>
bool with_record(const fw::Window& window, F&& change) {
  std::lock_guard lock(records().mutex);
  auto& latest = records().latest;
  if (!latest || latest->identity != &window || latest->window.expired()) return false;
  change(*latest);
  return true;
}

std::uint32_t clamp_u32(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

bool is_virtual(const fw::Window& window) {
  return window.backend() == nullptr;
}

void begin_virtual_record(const std::shared_ptr<fw::Window>& window, double scale) {
  std::lock_guard lock(records().mutex);
  VirtualRecord record;
  record.window = window;
  record.identity = window.get();
  record.label = window->label();
  record.scale = scale;
  records().latest = std::move(record);
}

void mark_destroyed(const fw::Window& window) {
  std::lock_guard lock(records().mutex);
  auto& latest = records().latest;
  if (latest && latest->identity == &window) latest->destroyed = true;
}

std::expected<std::pair<int, int>, std::string> outer_position(fw::Window& window) {
  if (!is_virtual(window)) return on_ui([&] { return window.backend()->outer_position(); });
  std::pair<int, int> at;
  if (with_record(window, [&](VirtualRecord& r) { at = {r.x, r.y}; })) return at;
  // Any other virtual window sits where its kept state says, on the virtual screen of scale 1.
  const auto state = window.state();
  return std::pair{state.x.value_or(0), state.y.value_or(0)};
}

std::expected<std::pair<int, int>, std::string> inner_size(fw::Window& window) {
  if (!is_virtual(window)) return on_ui([&] { return window.backend()->inner_size(); });
  std::pair<int, int> size;
  bool ok = with_record(window, [&](VirtualRecord& r) {
    size = {static_cast<int>(std::min<std::uint32_t>(r.width, std::numeric_limits<int>::max())),
            static_cast<int>(std::min<std::uint32_t>(r.height, std::numeric_limits<int>::max()))};
  });
  if (ok) return size;
  const auto state = window.state();
  return std::pair{state.width, state.height};
}

std::expected<double, std::string> scale_factor(fw::Window& window) {
  if (!is_virtual(window)) return on_ui([&] { return window.backend()->scale_factor(); });
  double scale = 1.0;
  with_record(window, [&](VirtualRecord& r) { scale = r.scale; });
  return scale;
}

void set_outer_position(fw::Window& window, std::int32_t x, std::int32_t y) {
  if (!is_virtual(window)) {
    on_ui([&] { return window.backend()->set_outer_position(x, y); });
    return;
  }
  with_record(window, [&](VirtualRecord& r) {
    r.x = x;
    r.y = y;
  });
}

void set_inner_size(fw::Window& window, std::int64_t width, std::int64_t height) {
  const std::uint32_t w = clamp_u32(width);
  const std::uint32_t h = clamp_u32(height);
  if (!is_virtual(window)) {
    on_ui([&] { return window.backend()->set_inner_size(w, h); });
    return;
  }
  with_record(window, [&](VirtualRecord& r) {
    r.width = w;
    r.height = h;
  });
}

void set_keep_below(fw::Window& window) {
  if (!is_virtual(window)) {
    on_ui([&] {
      window.backend()->set_keep_below(true);
      return true;
    });
  }
}

std::expected<unsigned long, std::string> native_handle(fw::Window& window) {
  if (is_virtual(window)) return std::unexpected(std::string("a virtual window has no native handle"));
  return on_ui([&] { return window.backend()->x11_window(); });
}

void set_virtual_input_region(const fw::Window& window, std::vector<platform::InputRect> rects) {
  with_record(window, [&](VirtualRecord& r) { r.input_region = std::move(rects); });
}

std::expected<void, std::string> attach_to_desktop_shell(fw::Window& window) {
  if (is_virtual(window)) {
    with_record(window, [](VirtualRecord& r) { r.attached = true; });
    return {};
  }
  auto xid = native_handle(window);
  if (!xid) return std::unexpected(xid.error());
  auto desktop_type = platform::has_desktop_type(*xid);
  if (!desktop_type || !*desktop_type) return std::unexpected(std::string("无法把桌面层改成工具窗样式"));
  if (auto lowered = platform::lower_window(*xid); !lowered)
    return std::unexpected("无法把桌面层压回 z 序底部：" + lowered.error());
  return {};
}

core::OrderedJson virtual_window_view() {
  std::lock_guard lock(records().mutex);
  const auto& latest = records().latest;
  if (!latest) return nullptr;
  core::OrderedJson region = core::OrderedJson::array();
  for (const auto& r : latest->input_region)
    region.push_back({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
  core::OrderedJson view;
  view["label"] = latest->label;
  view["x"] = latest->x;
  view["y"] = latest->y;
  view["width"] = latest->width;
  view["height"] = latest->height;
  view["scale"] = latest->scale;
  view["input_region"] = std::move(region);
  view["attached"] = latest->attached;
  view["destroyed"] = latest->destroyed;
  return view;
}

}  // namespace kelo::desktop
