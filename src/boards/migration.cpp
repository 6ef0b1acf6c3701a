/*
 * Moves the tiles of the listed member boards onto the desktop board at start-up and then renames
 * the list so that the work is not repeated. The entry point at the bottom looks for the list and
 * its marker, rebuilds the list from marked boards when neither is there, merges, and retires the
 * list last. The files themselves carry the progress: a list still in place means the merge is
 * due. Most failures are swallowed, but a desktop board that cannot be read or written keeps the
 * list for another start.
 */
#include "boards/migration.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "boards/documents.hpp"
#include "core/now_ms.hpp"

namespace kelo::boards {

using core::Json;
namespace fs = std::filesystem;

namespace {

// A path that cannot be examined for whatever reason counts as absent.
bool metadata_readable(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

fs::path marker_path(const BoardStore& store) {
  // replace_extension supplies the dot itself, so desktop.json becomes desktop.json.migrated in
  // the same folder and retiring the list is a plain rename.
  fs::path marker = store.members_path;
  return marker.replace_extension("json.migrated");
}

// The ids of a member list, or nothing when the text is not {"ids": [texts]}.
std::optional<std::vector<std::string>> read_members(const fs::path& path) {
  auto doc = read_json_file(path);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto ids = doc->find("ids");
  if (ids == doc->end() || !ids->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& id : *ids) {
    // One entry that is not text rejects the whole list instead of being skipped.
    if (!id.is_string()) return std::nullopt;
    out.push_back(id.get<std::string>());
  }
  return out;
}

// A member list from the boards that still carry the mark, oldest first.
void rebuild_member_list(const BoardStore& store) {
  std::vector<std::pair<std::int64_t, std::string>> members;
  std::error_code ec;
  fs::directory_iterator it(store.boards_dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() != ".json") continue;
    auto doc = read_json_file(it->path());
    if (!doc || !doc->is_object()) continue;
    auto mark = doc->find("desktop");
    auto id = doc->find("id");
    if (mark == doc->end() || *mark != true || id == doc->end() || !id->is_string()) continue;
    if (!is_valid_board_id(id->get_ref<const std::string&>())) continue;
    // A board without an integer createdMs gets 0 here and therefore sorts before the dated ones.
    members.emplace_back(int64_member(*doc, "createdMs"), id->get<std::string>());
  }
  // Without a marked board no list is written, so the caller stops at its next check and the
  // following start scans the folder again.
  if (members.empty()) return;
  // Pairs compare by time and then by id, so (5, "b") and (5, "a") come out as a, b.
  std::stable_sort(members.begin(), members.end());
  Json list = {{"ids", Json::array()}};
  for (auto& [created, id] : members)
    list["ids"].push_back(id);
  (void)write_json_atomic(store.members_path, core::to_pretty_json(list));
}

// Best effort: the merge goes on even when the folder or a copy fails. The time in the folder name
// keeps the copies of separate attempts apart.
void back_up_boards(const BoardStore& store) {
  const fs::path backup = store.boards_dir.parent_path() / ("boards.bak-" + std::to_string(core::now_ms()));
  std::error_code ec;
  fs::create_directories(backup, ec);
  if (ec || !fs::is_directory(backup, ec)) return;
  fs::directory_iterator it(store.boards_dir, ec);
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->path().extension() != ".json") continue;
      std::error_code copy_ec;
      fs::copy_file(it->path(), backup / it->path().filename(), fs::copy_options::overwrite_existing,
                    copy_ec);
    }
  }
  // The list is called desktop.json itself, so it gets another name here to avoid replacing the
  // copy of a board whose id is "desktop".
  fs::copy_file(store.members_path, backup / "desktop.json.members", fs::copy_options::overwrite_existing,
                ec);
}

// Null stands for both a missing key and a value that is not an object, so lookups can be chained.
// The pointer leads into the given object and lasts only as long as that value is neither changed
// nor moved.
const Json* object_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

// Moves the member boards' tiles onto the desktop board. False when the desktop board could not be had or
// written: the list then stays, and the next start tries again.
bool merge_members(BoardStore& store, const std::vector<std::string>& listed) {
  std::vector<std::string> ids;
  for (const auto& id : listed) {
    if (is_valid_board_id(id)) ids.push_back(id);
  }
  // A list without a usable id counts as merged: it is retired without a backup and without
  // creating a desktop board.
  if (ids.empty()) return true;

  auto desktop_read = ensure_desktop_board(store);
  if (!desktop_read || !(desktop_read->is_object() || desktop_read->is_null())) return false;
  Json desktop = desktop_read->is_null() ? Json::object() : std::move(*desktop_read);

  back_up_boards(store);

  Json tiles = desktop.contains("tiles") && desktop["tiles"].is_array() ? desktop["tiles"] : Json::array();
  Json rects = Json::object();
  if (const Json* layouts = object_member(desktop, "layouts")) {
    if (const Json* own = object_member(*layouts, "desktop")) rects = *own;
  }

  std::vector<std::pair<std::string, Json>> emptied;
  std::set<std::string> seen;
  for (const auto& id : ids) {
    // Members are emptied on disk only at the end, so a second reading would find the tiles again:
    // for a, b, a the last entry must be skipped or its tiles would be added twice.
    if (id == kDesktopBoardId || !seen.insert(id).second) continue;
    auto member = read_board(store, id);
    if (!member || !member->is_object()) continue;
    auto member_tiles = member->find("tiles");
    if (member_tiles == member->end() || !member_tiles->is_array() || member_tiles->empty()) continue;
    const Json* member_rects = nullptr;
    if (const Json* layouts = object_member(*member, "layouts"))
      member_rects = object_member(*layouts, "desktop");
    for (const auto& tile : *member_tiles) {
      if (member_rects && tile.is_object() && tile.contains("id") && tile["id"].is_string()) {
        const std::string& tile_id = tile["id"].get_ref<const std::string&>();
        // Rectangles are keyed by tile id, so a later member's rectangle replaces an earlier one
        // for the same id.
        if (auto rect = member_rects->find(tile_id); rect != member_rects->end()) rects[tile_id] = *rect;
      }
      tiles.push_back(tile);
    }
    // The tile and rectangle pointers above lead into this document, so it may be moved from only
    // after the loop over its tiles.
    Json empty = std::move(*member);
    empty["tiles"] = Json::array();
    empty["activeTileId"] = nullptr;
    empty.erase("desktop");
    if (auto layouts = empty.find("layouts"); layouts != empty.end() && layouts->is_object()) {
      for (auto& [view, value] : layouts->items()) {
        if (value.is_object()) value = Json::object();
      }
    }
    empty["updatedMs"] = core::now_ms();
    emptied.emplace_back(id, std::move(empty));
  }

  // A desktop board without layouts gets one, so that the members' rectangles are not lost.
  if (!desktop.contains("layouts") || !desktop["layouts"].is_object()) desktop["layouts"] = Json::object();
  desktop["layouts"]["desktop"] = std::move(rects);
  // This must read the first tile before the list is moved into the document below.
  const bool first_has_id = !tiles.empty() && tiles.front().is_object() && tiles.front().contains("id");
  desktop["activeTileId"] = first_has_id ? tiles.front()["id"] : Json(nullptr);
  desktop["tiles"] = std::move(tiles);
  desktop["updatedMs"] = core::now_ms();
  // The desktop goes first: if this write fails, no member has been emptied and the tiles are
  // still in their own boards.
  if (!write_board(store, kDesktopBoardId, desktop)) return false;
  for (const auto& [id, board] : emptied)
    (void)write_board(store, id, board);
  return true;
}

// If the rename fails, the list stays and the next start merges again; members already emptied are
// then skipped for having no tiles.
void retire_member_list(const BoardStore& store) {
  const fs::path marker = marker_path(store);
  std::error_code ec;
  fs::remove(marker, ec);
  fs::rename(store.members_path, marker, ec);
}

}  // namespace

void migrate_desktop_member_boards(BoardStore& store) {
  // A marker alone means the move is done, so boards that still carry the mark must not produce a
  // new list.
  if (!metadata_readable(marker_path(store)) && !metadata_readable(store.members_path))
    rebuild_member_list(store);
  if (!metadata_readable(store.members_path)) return;
  // A list that cannot be understood is retired without a merge, while a failed merge returns
  // before the retirement.
  if (auto members = read_members(store.members_path)) {
    if (!merge_members(store, *members)) return;
  }
  retire_member_list(store);
}

}  // namespace kelo::boards
