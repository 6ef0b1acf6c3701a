/*
 * Returns one shared record, constructed once even when threads race.
 */
#include "boards/process_wide.hpp"

namespace kelo::boards {

BoardWindowsReady& board_windows_ready() {
  static auto* ready = new BoardWindowsReady;
  return *ready;
}

}  // namespace kelo::boards
