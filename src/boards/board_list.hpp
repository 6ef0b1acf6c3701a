#pragma once
// The board panel's view of the store: the list of boards, the current board and deletion. The desktop board
// is never listed, never current and never deleted.
#include <expected>
#include <optional>
#include <string>

#include "boards/store.hpp"
#include "framework/ipc.hpp"

namespace kelo::boards {

std::optional<std::string> read_current_board_id(const BoardStore& store);
// Nothing clears the current board. Callers hold store.lock.
std::expected<void, std::string> set_current_board(const BoardStore& store,
                                                   const std::optional<std::string>& id);

fw::CommandResult cmd_board_list(fw::Invocation& inv);
fw::CommandResult cmd_board_current(fw::Invocation& inv);
fw::CommandResult cmd_board_set_current(fw::Invocation& inv);
fw::CommandResult cmd_board_delete(fw::Invocation& inv);

}  // namespace kelo::boards
