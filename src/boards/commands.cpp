// The commands of this subsystem, in the order of the command table.
#include "boards/board_list.hpp"
#include "boards/board_windows.hpp"
#include "boards/documents.hpp"
#include "boards/move_tile.hpp"
#include "boards/patch.hpp"
#include "boards/subsystem.hpp"

namespace kelo::boards {

// Every command that writes a board document (or the current-board file) in one sequence: they take the
// store's lock one after another anyway, and one line keeps a move between two boards in order with the
// patches of both.
constexpr std::string_view kBoardWrites = "boards";

fw::CommandList commands() {
  using fw::CommandClass;
  return {
      {"board_list", CommandClass::Async, board_list_command},
      {"board_load", CommandClass::Async, board_load_command},
      {"board_save", CommandClass::Async, board_save_command, kBoardWrites},
      {"board_patch", CommandClass::Async, board_patch_command, kBoardWrites},
      {"board_delete", CommandClass::Async, board_delete_command, kBoardWrites},
      {"board_current", CommandClass::Async, board_current_command},
      {"board_set_current", CommandClass::Async, board_set_current_command, kBoardWrites},
      {"board_desktop", CommandClass::Async, board_desktop_command, kBoardWrites},
      {"board_move_tile", CommandClass::Async, board_move_tile_command, kBoardWrites},
      {"open_board_window", CommandClass::Async, open_board_window_command},
      {"board_window_ready", CommandClass::Inline, board_window_ready_command},
  };
}

}  // namespace kelo::boards
