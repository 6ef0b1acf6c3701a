/*
 * Polls the monitors from a detached thread and reports new bounds to the page when they differ
 * from a baseline. start_bounds_watcher() fills that baseline from the opening's measurements, and
 * watch() adds the window's scale before it loops over sleeping, running watch_pass() and emitting
 * the result. Calls that touch the window go through the UI thread, while the monitors are read on
 * the watcher's own. A change of the bounds generation ends the loop.
 */
#include "desktop/bounds.hpp"

#include <cmath>
#include <limits>
#include <thread>

#include "desktop/desktop_window.hpp"
#include "desktop/generations.hpp"
#include "framework/events.hpp"
#include "framework/runtime.hpp"

namespace kelo::desktop {

namespace {

// The state last reported, or measured at the opening. It is moved into the watcher thread and
// used only there, so it needs no lock.
struct Baseline {
  UnionRect u;
  std::optional<ScreenRect> work;
  std::string fingerprint;
  double scale = 1.0;
};

// Two missing areas count as equal; one missing and one present count as a change.
bool same_area(const std::optional<ScreenRect>& a, const std::optional<ScreenRect>& b) {
  if (!a || !b) return !a && !b;
  return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

bool current(std::uint64_t generation) {
  return bounds_generation().load() == generation;
}

// One pass: pulls the window back onto the union and answers the new bounds when anything changed.
std::optional<DesktopBounds> watch_pass(fw::Window& window, Baseline& baseline) {
  auto monitors = desktop_monitors();
  // A failed reading leaves the baseline untouched, so a change that happened meanwhile is still
  // found by a later pass.
  if (!monitors) return std::nullopt;
  auto u = monitors_union_rect(*monitors);
  if (!u) return std::nullopt;
  const std::string fingerprint = monitor_fingerprint(monitor_records(*monitors));
  const auto work = primary_work_area(*monitors);

  bool moved = false;
  double scale = 1.0;
  // The window is asked and placed on the UI thread, in one visit.
  fw::run_on_ui_and_wait([&] {
    auto position = outer_position(window);
    auto size = inner_size(window);
    // Without both position and size the window is left where it is, but its scale is still read
    // below.
    if (position && size) {
      const std::int64_t w = std::max(size->first, 0);
      const std::int64_t h = std::max(size->second, 0);
      if (position->first != u->x || position->second != u->y || w != std::max(u->width, 0) ||
          h != std::max(u->height, 0)) {
        set_outer_position(window, u->x, u->y);
        set_inner_size(window, u->width, u->height);
        moved = true;
      }
    }
    scale = scale_factor(window).value_or(1.0);
  });
  // A moved window counts as a change even when the monitors are the same: with a union at 0,0 and
  // the window found at 10,0, it is put back and the unchanged rectangle is sent again.
  const bool changed = !(*u == baseline.u) || !same_area(work, baseline.work) ||
                       fingerprint != baseline.fingerprint || moved ||
                       std::fabs(scale - baseline.scale) > std::numeric_limits<double>::epsilon();
  if (!changed) return std::nullopt;
  baseline = {*u, work, fingerprint, scale};
  const auto [pw, ph] = primary_size(*monitors);
  return DesktopBounds{u->x, u->y, u->width, u->height, scale, pw, ph, work, fingerprint};
}

void watch(fw::App& app, std::shared_ptr<fw::Window> window, std::string label, Baseline baseline,
           std::uint64_t generation) {
  fw::name_this_thread(kBoundsThreadName);
  // The opening's measurements carry no scale. Without this first reading, a window at scale 2.0
  // would differ from the default 1.0 and the first pass would report a change that never
  // happened.
  fw::run_on_ui_and_wait([&] { baseline.scale = scale_factor(*window).value_or(1.0); });
  while (current(generation)) {
    std::this_thread::sleep_for(kBoundsPeriod);
    if (!current(generation)) return;
    // The generation is checked again because the pass waits for the UI thread, and a result from
    // an outdated watcher must not reach the page.
    if (auto bounds = watch_pass(*window, baseline); bounds && current(generation))
      fw::emit_to(app, label, kBoundsEvent, to_json(*bounds));
  }
}

}  // namespace

core::OrderedJson to_json(const DesktopBounds& b) {
  core::OrderedJson out;
  out["origin_x"] = b.origin_x;
  out["origin_y"] = b.origin_y;
  out["width"] = b.width;
  out["height"] = b.height;
  // JSON has no NaN or infinity, so a scale that is not finite is sent as null.
  out["scale"] = std::isfinite(b.scale) ? core::OrderedJson(b.scale) : core::OrderedJson(nullptr);
  out["primary_width"] = b.primary_width;
  out["primary_height"] = b.primary_height;
  if (b.primary_work_area) {
    const auto& w = *b.primary_work_area;
    out["primary_work_area"] = {{"x", w.x}, {"y", w.y}, {"width", w.width}, {"height", w.height}};
  } else {
    out["primary_work_area"] = nullptr;
  }
  out["fingerprint"] = b.fingerprint;
  return out;
}

std::pair<std::uint32_t, std::uint32_t> primary_size(const std::vector<MonitorInfo>& monitors) {
  const MonitorInfo* primary = primary_monitor(monitors);
  if (!primary) return {0, 0};
  return {primary->width, primary->height};
}

void start_bounds_watcher(fw::App& app, std::shared_ptr<fw::Window> window, std::string label,
                          const UnionBounds& measured, std::uint64_t generation) {
  Baseline baseline;
  baseline.u = measured.rect;
  baseline.work = primary_work_area(measured.monitors);
  baseline.fingerprint = monitor_fingerprint(monitor_records(measured.monitors));
  try {
    // std::thread copies its arguments, so app goes by reference and must outlive the detached
    // thread; the window is kept alive by the shared pointer.
    std::thread(watch, std::ref(app), std::move(window), std::move(label), std::move(baseline), generation)
        .detach();
  } catch (const std::system_error&) {
    // Without a watcher the window only misses later monitor changes.
  }
}

}  // namespace kelo::desktop
