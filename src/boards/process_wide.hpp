#pragma once
// The board subsystem's records that live as long as the process instead of in the App (the BoardStore is the
// App's), and why each one must. Each is made on first use and never destroyed: the process ends with _exit
// while detached threads may still use them. Only the board subsystem's own modules include this file.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kelo::boards {

// When each board window's page last reported ready, by label. A new window's watchdog is a detached thread
// that sleeps out the ready delay and then reads this before it looks at its window, so the map must still
// be there when the watchdog wakes after the App that opened the window is gone (tests make one App after
// another in one process) or while the process exits.
struct BoardWindowsReady {
  std::mutex mutex;
  std::map<std::string, std::uint64_t> ready_at;
};
BoardWindowsReady& board_windows_ready();

}  // namespace kelo::boards
