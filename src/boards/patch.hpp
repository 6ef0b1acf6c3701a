#pragma once
// Partial changes of a board: the name, the tiles with the active tile, or the rectangles of one view, merged
// into the stored document with a new revision.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "framework/ipc.hpp"

namespace kelo::boards {

struct LayoutPatch {
  std::string view;
  core::Json rects;
  std::optional<core::Json> size;
};

struct BoardPatch {
  std::int64_t rev = 0;
  // The revision the sender's copy was made from. When present the patch is refused unless the stored
  // revision is still that one (a document without a revision takes any), so that a whole tile list never
  // overwrites a save the sender has not seen; the sender then merges its edits into the newer board and
  // sends again.
  std::optional<std::int64_t> base;
  std::optional<std::string> name;
  std::optional<core::Json> tiles;
  std::optional<core::Json> active_tile_id;  // present with null clears the active tile
  std::optional<LayoutPatch> layout;
};

// The argument binder's conversions; the detail names the first field that does not fit.
std::optional<std::string> convert_arg(const core::Json& v, LayoutPatch& out);
std::optional<std::string> convert_arg(const core::Json& v, BoardPatch& out);

// The refusal of a patch whose base is no longer the stored revision; the pages recognise it by this text.
inline constexpr std::string_view kStaleBaseText = "画板已在别处更新";

struct PatchOutcome {
  core::Json document;
  std::int64_t rev = 0;
  std::vector<std::string> domains;  // "name", "content", "layout:<view>", in that order
};

// Pure: document is what read_board gave, or nothing for a board that does not exist yet.
std::expected<PatchOutcome, std::string> apply_board_patch(std::optional<core::Json> document,
                                                           std::string_view id, const BoardPatch& patch);

fw::CommandResult cmd_board_save(fw::Invocation& inv);
fw::CommandResult cmd_board_patch(fw::Invocation& inv);

}  // namespace kelo::boards
