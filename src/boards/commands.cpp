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
      {"board_list", CommandClass::Async, cmd_board_list},
      {"board_load", CommandClass::Async, cmd_board_load},
      {"board_save", CommandClass::Async, cmd_board_save, kBoardWrites},
      {"board_patch", CommandClass::Async, cmd_board_patch, kBoardWrites},
      {"board_delete", CommandClass::Async, cmd_board_delete, kBoardWrites},
      {"board_current", CommandClass::Async, cmd_board_current},
      {"board_set_current", CommandClass::Async, cmd_board_set_current, kBoardWrites},
      {"board_desktop", CommandClass::Async, cmd_board_desktop, kBoardWrites},
      {"board_move_tile", CommandClass::Async, cmd_board_move_tile, kBoardWrites},
      {"open_board_window", CommandClass::Async, cmd_open_board_window},
      {"board_window_ready", CommandClass::Inline, cmd_board_window_ready},
  };
}

}  // namespace kelo::boards
