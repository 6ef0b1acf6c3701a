#pragma once
// The desktop's records that live as long as the process instead of in the App (desktop/desktop_state.hpp
// holds those that the App owns), and why each one must. Each is made on first use and never destroyed: the
// process ends with _exit while detached threads may still use them. Only the desktop's own modules include
// this file.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace kelo::desktop {

struct ProcessWide {
  // The counters that end the layer's bounds and icon watchers. A watcher is a detached thread that wakes
  // from its pause and reads its counter before it touches anything else, so the counter must be there
  // whenever a watcher may still run: after its window is gone and after the App that started it (tests make
  // one App after another in one process) — a changed counter is what lets it end without touching either.
  std::atomic<std::uint64_t> bounds_generation{0};
  std::atomic<std::uint64_t> desktop_generation{0};

  // The shell's own icon list, hidden while the layer is up: the lock over hiding, the guard and the
  // give-back, and whether the guard runs. The guard is a detached thread that holds no App and runs for as
  // long as the hidden-icons marker exists, which may outlast the App; the give-back runs from the layer
  // window's destroy handler, from start-up's recovery and from exit. The marker they guard is one per data
  // folder, not per App.
  std::mutex native_icons;
  std::atomic<bool> native_icon_guard_running{false};

  // The counter part of new tile ids ("t_<now_ms hex><counter hex>"). The ids go into the desktop board's
  // file, which every App of the process shares, and new_tile_id is a plain function that takes no App: the
  // counter is one per process so that no two ids minted in the same millisecond are alike.
  std::atomic<std::uint32_t> new_tile_counter{0};
};

ProcessWide& process_wide();

}  // namespace kelo::desktop
