/*
 * Takes one tile out of a board and appends it to another, giving both documents new revisions.
 * Both boards are read, edited as copies and written under one hold of the store's lock, so other
 * holders of that lock do not see a half-finished move. The values as read are kept beside the
 * copies, because the revisions and the put-back after a failed write depend on them. The notices
 * follow once both writes have succeeded.
 */
#include "boards/move_tile.hpp"

#include <algorithm>

#include "boards/documents.hpp"
#include "boards/events.hpp"
#include "core/now_ms.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"

namespace kelo::boards {

using core::Json;

namespace {

bool has_text_id(const Json& tile, const std::string& id) {
  if (!tile.is_object()) return false;
  auto it = tile.find("id");
  return it != tile.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

void drop_rects_of(Json& board, const std::string& tile_id) {
  auto layouts = board.find("layouts");
  if (layouts == board.end() || !layouts->is_object()) return;
  for (auto& [view, rects] : layouts->items()) {
    if (rects.is_object()) rects.erase(tile_id);
  }
}

// Takes the clock, but at least one more than the stored revision: with 1000 stored, a clock of
// 900 gives 1001 and a clock of 2000 gives 2000. A clock set back therefore does not lower a
// board's revision.
std::int64_t move_revision(const Json& as_read) {
  return std::max(core::now_ms(), next_revision(board_updated_ms(as_read)));
}

}  // namespace

std::expected<MoveRevisions, std::string> move_tile_between_boards(BoardStore& store, fw::App& app,
                                                                   const std::string& from,
                                                                   const std::string& to,
                                                                   const std::string& tile_id) {
  if (!is_valid_board_id(from) || !is_valid_board_id(to) || !is_valid_board_id(tile_id)) {
    return std::unexpected(std::string("非法的画板或格子 id"));
  }
  // With a single board the two copies would be edited apart, and the source, written last, would
  // erase the tile just added.
  if (from == to) return std::unexpected(std::string("不能移动到同一块画板"));

  MoveRevisions revs;
  {
    std::lock_guard lock(store.lock);
    auto source_read = read_board(store, from);
    if (!source_read) return std::unexpected(source_read.error());
    // Only the desktop board is created on demand, and only as a destination; that call needs the
    // lock taken above. Another board that is missing ends the move with the read error.
    auto dest_read = to == kDesktopBoardId ? ensure_desktop_board(store) : read_board(store, to);
    if (!dest_read) return std::unexpected(dest_read.error());

    Json source = *source_read;
    Json dest = *dest_read;

    Json* source_tiles = source.is_object() && source.contains("tiles") ? &source["tiles"] : nullptr;
    if (!source_tiles || !source_tiles->is_array()) return std::unexpected(std::string("源画板没有格子列表"));
    auto found = std::find_if(source_tiles->begin(), source_tiles->end(),
                              [&](const Json& tile) { return has_text_id(tile, tile_id); });
    if (found == source_tiles->end()) return std::unexpected(std::string("格子在源画板里不存在"));
    // The tile is copied out first because erasing it invalidates the iterator.
    Json tile = *found;
    source_tiles->erase(found);
    drop_rects_of(source, tile_id);
    // If the moved tile was the active one, the first remaining tile takes over, or null when none
    // is left or it has no id. This runs after the erase so that the moved tile cannot be chosen
    // again.
    if (auto active = source.find("activeTileId");
        active != source.end() && active->is_string() && *active == tile_id) {
      const bool next_has_id =
          !source_tiles->empty() && source_tiles->front().is_object() && source_tiles->front().contains("id");
      *active = next_has_id ? source_tiles->front()["id"] : Json(nullptr);
    }

    Json* dest_tiles = dest.is_object() && dest.contains("tiles") ? &dest["tiles"] : nullptr;
    if (!dest_tiles || !dest_tiles->is_array()) return std::unexpected(std::string("目标画板没有格子列表"));
    // A tile with the same id already at the destination is replaced, so the id occurs there once
    // after the append.
    for (auto it = dest_tiles->begin(); it != dest_tiles->end();) {
      it = has_text_id(*it, tile_id) ? dest_tiles->erase(it) : std::next(it);
    }
    dest_tiles->push_back(std::move(tile));
    // Rectangles left under this id would otherwise be applied to the arriving tile. Its
    // rectangles from the source are not carried over either.
    drop_rects_of(dest, tile_id);
    auto dest_active = dest.find("activeTileId");
    if (dest_active == dest.end() || dest_active->is_null() || *dest_active == "")
      dest["activeTileId"] = tile_id;

    revs.from_rev = move_revision(*source_read);
    revs.to_rev = move_revision(*dest_read);
    source["updatedMs"] = revs.from_rev;
    dest["updatedMs"] = revs.to_rev;
    // The migration rebuilds its member list from boards with this mark, so neither written board
    // keeps it.
    source.erase("desktop");
    dest.erase("desktop");

    // Destination first: if the source write then fails, the tile is on both boards for a moment and the
    // destination is put back; it is never on neither.
    if (auto written = write_board(store, to, dest); !written) return std::unexpected(written.error());
    if (auto written = write_board(store, from, source); !written) {
      (void)write_board(store, to, *dest_read);
      return std::unexpected(written.error());
    }
  }
  emit_board_changed(app, {from, "saved", revs.from_rev, {"content"}});
  emit_board_changed(app, {to, "saved", revs.to_rev, {"content"}});
  return revs;
}

fw::CommandResult cmd_board_move_tile(fw::Invocation& inv) {
  fw::Args args(inv);
  auto from = args.req<std::string>("from");
  auto to = args.req<std::string>("to");
  auto tile_id = args.req<std::string>("tileId");
  if (!args) return args.failure();
  auto moved = move_tile_between_boards(inv.app->state<BoardStore>(), *inv.app, from, to, tile_id);
  if (!moved) return std::unexpected(moved.error());
  core::OrderedJson out;
  // The reply keys use underscores although the argument is called tileId.
  out["from_rev"] = moved->from_rev;
  out["to_rev"] = moved->to_rev;
  return out;
}

}  // namespace kelo::boards
