/*
 * Copies a board change record into an ordered JSON payload and emits it under the event name the
 * pages listen for.
 */
#include "boards/events.hpp"

#include "core/json.hpp"
#include "framework/events.hpp"

namespace kelo::boards {

void emit_board_changed(fw::App& app, const BoardChangedEvent& event) {
  core::OrderedJson payload;
  payload["id"] = event.id;
  payload["reason"] = event.reason;
  payload["rev"] = event.rev;
  payload["domains"] = event.domains;
  fw::emit(app, kBoardChangedEvent, payload);
}

}  // namespace kelo::boards
