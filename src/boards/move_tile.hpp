#pragma once
// Moving one tile object from one board to another as a single step under the store's lock.
#include <cstdint>
#include <expected>
#include <string>

#include "framework/ipc.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::boards {

struct BoardStore;

struct MoveRevisions {
  std::int64_t from_rev = 0;
  std::int64_t to_rev = 0;
};

// The whole move including both "board://changed" notices, sent after the lock is released.
std::expected<MoveRevisions, std::string> move_tile_between_boards(BoardStore& store, fw::App& app,
                                                                   const std::string& from,
                                                                   const std::string& to,
                                                                   const std::string& tile_id);

fw::CommandResult cmd_board_move_tile(fw::Invocation& inv);

}  // namespace kelo::boards
