#include "desktop/icon_watcher.hpp"

#include <system_error>
#include <thread>

#include "desktop/generations.hpp"
#include "framework/events.hpp"

namespace kelo::desktop {

namespace {

using Clock = std::chrono::steady_clock;

// The view found last, kept so that the shell is not searched on every reading; a failed reading drops it and
// searches again at once, which picks up a restarted shell.
std::optional<IconsRead> read_with(std::optional<DesktopFolderView>& cached) {
  if (cached) {
    if (auto icons = read_desktop_icons(*cached)) return std::move(*icons);
    cached.reset();
  }
  auto view = get_desktop_folder_view();
  if (!view) return std::nullopt;
  cached = *view;
  auto icons = read_desktop_icons(*cached);
  if (!icons) return std::nullopt;
  return std::move(*icons);
}

void watch(fw::App& app, std::uint64_t generation) {
  std::optional<DesktopFolderView> cached;
  std::optional<IconsRead> previous;
  auto last_reading = Clock::now() - std::chrono::seconds(10);
  auto last_tick = Clock::now();
  while (desktop_generation().load() == generation) {
    const auto now = Clock::now();
    if (std::chrono::duration_cast<std::chrono::seconds>(now - last_reading).count() >= 2) {
      last_reading = now;
      if (auto reading = read_with(cached); reading && icons_changed(previous, *reading)) {
        fw::emit(app, kIconsEvent, snapshot_json(*reading));
        previous = std::move(reading);
      }
    }
    if (std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - last_tick).count() >= 1) {
      last_tick = Clock::now();
      fw::emit(app, kTickEvent, nullptr);
    }
    std::this_thread::sleep_for(kIconWatchPause);
  }
}

}  // namespace

bool icons_changed(const std::optional<IconsRead>& previous, const IconsRead& reading) {
  return !previous || previous->auto_arrange != reading.auto_arrange || previous->icons != reading.icons ||
         previous->spacing != reading.spacing;
}

void start_icon_watcher(fw::App& app, std::uint64_t generation) {
  try {
    std::thread(watch, std::ref(app), generation).detach();
  } catch (const std::system_error&) {
    // Without a watcher the pages only miss their heartbeat.
  }
}

}  // namespace kelo::desktop
