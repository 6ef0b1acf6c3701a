/*
 * Saves boards, either as whole documents or as patches merged into the stored one. A patch passes
 * from the argument conversions, which check its outer shape, to apply_board_patch, which checks
 * the contents and picks the new revision, and then to write_board. The patch command reads,
 * merges and writes under one hold of the store's lock, so the revision compared with the base is
 * still the stored one at the write. The domains collected during the merge tell the windows what
 * changed.
 */
#include "boards/patch.hpp"

#include <algorithm>
#include <set>

#include "boards/documents.hpp"
#include "boards/events.hpp"
#include "boards/text.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"

namespace kelo::boards {

using core::Json;

namespace {

// Null means the key is absent; a key holding JSON null gives a pointer to that null, and the
// conversions below rely on the difference.
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

// Accepts a null pointer, so a missing w or h fails the same test as 0 or a text.
bool is_positive_number(const Json* v) {
  return v && v->is_number() && v->get<double>() > 0;
}

// Skips a domain already listed, so a patch with both tiles and an active tile reports "content"
// once.
void add_domain(std::vector<std::string>& domains, std::string domain) {
  if (std::find(domains.begin(), domains.end(), domain) == domains.end())
    domains.push_back(std::move(domain));
}

}  // namespace

std::optional<std::string> convert_arg(const Json& v, LayoutPatch& out) {
  if (!v.is_object()) return fw::invalid_type(v, "struct LayoutPatch");
  const Json* view = member(v, "view");
  if (!view) return missing_field("view");
  if (auto e = fw::convert_arg(*view, out.view)) return e;
  const Json* rects = member(v, "rects");
  if (!rects) return missing_field("rects");
  // Taken over in any shape; whether it is an object is checked only when the patch is applied.
  out.rects = *rects;
  if (const Json* size = member(v, "size"); size && !size->is_null()) out.size = *size;
  return std::nullopt;
}

// Absent fields leave the defaults of the patch alone. A null base, name, tiles or layout counts
// as absent, whereas a null rev goes to the integer conversion.
std::optional<std::string> convert_arg(const Json& v, BoardPatch& out) {
  if (!v.is_object()) return fw::invalid_type(v, "struct BoardPatch");
  if (const Json* rev = member(v, "rev")) {
    if (auto e = fw::convert_arg(*rev, out.rev)) return e;
  }
  if (const Json* base = member(v, "base"); base && !base->is_null()) {
    std::int64_t value = 0;
    if (auto e = fw::convert_arg(*base, value)) return e;
    out.base = value;
  }
  if (const Json* name = member(v, "name"); name && !name->is_null()) {
    std::string text;
    if (auto e = fw::convert_arg(*name, text)) return e;
    out.name = std::move(text);
  }
  if (const Json* tiles = member(v, "tiles"); tiles && !tiles->is_null()) out.tiles = *tiles;
  // No null test here, unlike the fields around it: null has to arrive as a value because it
  // clears the active tile.
  if (const Json* active = member(v, "activeTileId")) out.active_tile_id = *active;
  if (const Json* layout = member(v, "layout"); layout && !layout->is_null()) {
    LayoutPatch lp;
    if (auto e = convert_arg(*layout, lp)) return e;
    out.layout = std::move(lp);
  }
  return std::nullopt;
}

// Works on its own copy of the document. A later part may be refused after earlier ones were
// applied, and the half-changed copy is then simply dropped.
std::expected<PatchOutcome, std::string> apply_board_patch(std::optional<Json> document, std::string_view id,
                                                           const BoardPatch& patch) {
  PatchOutcome out;
  if (!document) {
    out.document = Json::object();
  } else if (document->is_object()) {
    out.document = std::move(*document);
  } else {
    return std::unexpected(std::string("画板内容必须是 JSON 对象"));
  }
  Json& doc = out.document;
  // A document without a revision of its own (none yet, or not an integer) has nothing to compare with;
  // the pages then hold a revision they made up, and the first patch gives the document a real one.
  if (const std::int64_t stored = board_updated_ms(doc); patch.base && stored != 0 && *patch.base != stored) {
    return std::unexpected(std::string(kStaleBaseText));
  }
  // The sender's revision counts only if it is ahead: with 100 stored, rev 0 gives 101 and rev 500
  // gives 500.
  out.rev = std::max(patch.rev, next_revision(board_updated_ms(doc)));
  // Set from the argument because write_board refuses a document whose text id differs from the
  // requested one.
  doc["id"] = std::string(id);

  if (patch.name) {
    std::string name = trim_white_space(*patch.name);
    // A name that trims to nothing is ignored: the stored name stays and no domain is reported.
    if (!name.empty()) {
      doc["name"] = std::move(name);
      add_domain(out.domains, "name");
    }
  }

  if (patch.tiles) {
    if (!patch.tiles->is_array()) return std::unexpected(std::string("tiles 必须是数组"));
    std::set<std::string> ids;
    for (const auto& tile : *patch.tiles) {
      if (!tile.is_object()) continue;
      if (const Json* tile_id = member(tile, "id"); tile_id && tile_id->is_string()) {
        ids.insert(tile_id->get<std::string>());
      }
    }
    doc["tiles"] = *patch.tiles;
    // Rectangles of tiles no longer in the list are dropped from each view: with new tiles a and
    // c, a view holding a and b keeps only a. Tiles without a text id add nothing to the set.
    if (auto layouts = doc.find("layouts"); layouts != doc.end() && layouts->is_object()) {
      for (auto& [view, rects] : layouts->items()) {
        if (!rects.is_object()) continue;
        for (auto it = rects.begin(); it != rects.end();) {
          it = ids.contains(it.key()) ? std::next(it) : rects.erase(it);
        }
      }
    }
    add_domain(out.domains, "content");
  }

  if (patch.active_tile_id) {
    if (!patch.active_tile_id->is_string() && !patch.active_tile_id->is_null()) {
      return std::unexpected(std::string("activeTileId 必须是字符串或 null"));
    }
    doc["activeTileId"] = *patch.active_tile_id;
    add_domain(out.domains, "content");
  }

  if (patch.layout) {
    const LayoutPatch& layout = *patch.layout;
    if (layout.view != "main" && layout.view != "board" && layout.view != "desktop") {
      return std::unexpected("未知的布局视图: " + layout.view);
    }
    if (!layout.rects.is_object()) return std::unexpected(std::string("布局必须是对象"));
    // The size may be left out, but if given it needs both sides above zero: { w: 800, h: 0 } is
    // refused.
    if (layout.size && !(layout.size->is_object() && is_positive_number(member(*layout.size, "w")) &&
                         is_positive_number(member(*layout.size, "h")))) {
      return std::unexpected(std::string("布局尺寸必须是 { w, h } 正数"));
    }
    if (!doc.contains("layouts") || !doc["layouts"].is_object()) doc["layouts"] = Json::object();
    // Replaces the rectangles of this view as a whole and leaves the other views alone. It comes
    // after the pruning above, so these rectangles are not checked against the tile ids.
    doc["layouts"][layout.view] = layout.rects;
    // Without a size in the patch, the size stored for the view stays.
    if (layout.size) {
      if (!doc.contains("viewSizes") || !doc["viewSizes"].is_object()) doc["viewSizes"] = Json::object();
      doc["viewSizes"][layout.view] = *layout.size;
    }
    if (layout.view == "desktop") doc.erase("desktopBounds");
    add_domain(out.domains, "layout:" + layout.view);
  }

  // Removes the mark from which the migration would rebuild its member list.
  doc.erase("desktop");
  doc["updatedMs"] = out.rev;
  return out;
}

fw::CommandResult cmd_board_save(fw::Invocation& inv) {
  fw::Args args(inv);
  auto id = args.req<std::string>("id");
  auto board = args.req<Json>("board");
  if (!args) return args.failure();
  auto& store = inv.app->state<BoardStore>();
  std::lock_guard lock(store.lock);
  if (auto written = write_board(store, id, board); !written) return std::unexpected(written.error());
  // write_board does not stamp a revision, so the notice carries the document's own updatedMs, or
  // 0 without one. The empty domain list names no particular part.
  emit_board_changed(*inv.app, {id, "saved", board_updated_ms(board), {}});
  return nullptr;
}

fw::CommandResult cmd_board_patch(fw::Invocation& inv) {
  fw::Args args(inv);
  auto id = args.req<std::string>("id");
  auto patch = args.req<BoardPatch>("patch");
  if (!args) return args.failure();
  if (!is_valid_board_id(id)) return std::unexpected("非法画板 id: " + id);
  auto& store = inv.app->state<BoardStore>();
  // Declared outside the block so that the notice and the reply can use it after the lock is
  // released.
  PatchOutcome outcome;
  {
    std::lock_guard lock(store.lock);
    std::optional<Json> stored;
    auto read = read_board_file(store, id);
    if (read) {
      // Only a missing file gets past this branch with nothing stored; the merge then starts from
      // an empty object and so creates the board.
      stored = std::move(*read);
    } else if (!read.error().missing) {
      // A board that is there but unreadable is never replaced by the patch alone.
      return std::unexpected(read.error().message);
    }
    auto merged = apply_board_patch(std::move(stored), id, patch);
    if (!merged) return std::unexpected(merged.error());
    if (auto written = write_board(store, id, merged->document); !written) {
      return std::unexpected(written.error());
    }
    outcome = std::move(*merged);
  }
  emit_board_changed(*inv.app, {id, "saved", outcome.rev, outcome.domains});
  // The sender gets the revision actually stored, which may be higher than the one it proposed,
  // and can use it as its next base.
  return outcome.rev;
}

}  // namespace kelo::boards
