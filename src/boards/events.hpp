#pragma once
// "board://changed": every window showing a board reloads it on this notice.
#include <cstdint>
#include <string>
#include <vector>

namespace kelo::fw {
class App;
}

namespace kelo::boards {

inline constexpr const char* kBoardChangedEvent = "board://changed";

struct BoardChangedEvent {
  std::string id;      // empty when the current board is cleared
  std::string reason;  // "saved", "deleted" or "current"
  std::int64_t rev = 0;
  std::vector<std::string> domains;
};

// Posts to every window without waiting, so it may be called with the store's lock held.
void emit_board_changed(fw::App& app, const BoardChangedEvent& event);

}  // namespace kelo::boards
