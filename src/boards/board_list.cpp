/*
 * Answers the commands for listing, choosing and deleting boards straight from the files of the
 * store, keeping no copy in memory. The list is built by scanning the boards folder and reading
 * every board in it; the current board is a single id in a small file of its own. The handlers
 * that change something hold store.lock from their first file access until the change event is
 * sent, while the two that only read take no lock.
 */
#include "boards/board_list.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "boards/board_windows.hpp"
#include "boards/documents.hpp"
#include "boards/events.hpp"
#include "boards/text.hpp"
#include "core/errors.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"

namespace kelo::boards {

using core::Json;
using core::OrderedJson;

namespace {

struct ListEntry {
  std::string id;
  std::string name;
  std::int64_t updated_ms = 0;
};

// Null when the member is missing or not a string. The pointer leads into the object and is valid
// only while that object lives unchanged.
const std::string* text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

void report_stray_board_file(const std::filesystem::path& path, const std::string& id) {
  // Both come from the disk: escaped, so a crafted name cannot forge other lines.
  const auto quoted = [](const std::string& text) {
    // The replace handler matters: by default dump throws on invalid UTF-8, which a file name may
    // contain.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  std::fprintf(stderr, "kelo: board file %s holds the id %s; it is left out of the board list\n",
               quoted(path.filename().string()).c_str(), quoted(id).c_str());
}

// A folder that cannot be opened gives an empty list, and a file that cannot be read or parsed is
// skipped, so one damaged board does not hide the others.
std::vector<ListEntry> list_boards(const BoardStore& store) {
  std::vector<ListEntry> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(store.boards_dir, ec);
  if (ec) return entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // increment reports through ec instead of throwing; the boards gathered so far are still
    // returned.
    if (ec) break;
    const auto& path = it->path();
    // Exactly ".json": "x.JSON", "x.json.tmp" and ".json" itself are no boards.
    if (path.extension() != ".json") continue;
    auto doc = read_json_file(path);
    if (!doc || !doc->is_object()) continue;
    const std::string* id = text_member(*doc, "id");
    if (!id || *id == kDesktopBoardId) continue;
    // Every command after the list reaches a board through {id}.json: a copy of b.json that still says "b"
    // would show as a second "b" that loads, saves and deletes the original.
    if (*id != path.stem().string()) {
      report_stray_board_file(path, *id);
      continue;
    }
    const std::string* name = text_member(*doc, "name");
    entries.push_back({*id, name ? *name : "画板", board_updated_ms(*doc)});
  }
  // Newest first: 300, 100, 0. A board without a usable revision counts as 0. Equal times keep the
  // order in which the folder was read, which is unspecified.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ListEntry& a, const ListEntry& b) { return a.updated_ms > b.updated_ms; });
  return entries;
}

}  // namespace

// A missing, unreadable or invalid file means no current board. Whether the board itself still
// exists is not checked here.
std::optional<std::string> read_current_board_id(const BoardStore& store) {
  auto text = read_utf8_file(current_board_path(store), core::kSmallFileCap);
  if (!text) return std::nullopt;
  std::string id = trim_white_space(*text);
  if (!is_valid_board_id(id) || id == kDesktopBoardId) return std::nullopt;
  return id;
}

std::expected<void, std::string> set_current_board(const BoardStore& store,
                                                   const std::optional<std::string>& id) {
  if (!id) {
    ::unlink(current_board_path(store).c_str());
    return {};
  }
  if (!is_valid_board_id(*id)) return std::unexpected("非法画板 id: " + *id);
  if (*id == kDesktopBoardId) return std::unexpected(std::string("桌面画板不是当前画板"));
  // Checked after the id, since the id becomes part of the path. Only existence is tested; the
  // document is not parsed.
  struct stat st {};
  if (::stat(board_path(store, *id).c_str(), &st) != 0) return std::unexpected(std::string("画板不存在"));
  // The id is written bare, without JSON quotes, which is the form read_current_board_id expects.
  return write_json_atomic(current_board_path(store), *id);
}

fw::CommandResult cmd_board_list(fw::Invocation& inv) {
  OrderedJson out = OrderedJson::array();
  for (auto& entry : list_boards(inv.app->state<BoardStore>())) {
    OrderedJson item;
    item["id"] = std::move(entry.id);
    item["name"] = std::move(entry.name);
    item["updated_ms"] = entry.updated_ms;
    out.push_back(std::move(item));
  }
  return out;
}

fw::CommandResult cmd_board_current(fw::Invocation& inv) {
  auto id = read_current_board_id(inv.app->state<BoardStore>());
  // JSON null tells the caller that no board is current.
  if (!id) return nullptr;
  return *id;
}

fw::CommandResult cmd_board_set_current(fw::Invocation& inv) {
  fw::Args args(inv);
  // The id is optional: leaving it out clears the current board, and the event then carries an
  // empty id.
  auto id = args.opt<std::string>("id");
  if (!args) return args.failure();
  auto& store = inv.app->state<BoardStore>();
  std::lock_guard lock(store.lock);
  if (auto set = set_current_board(store, id); !set) return std::unexpected(set.error());
  emit_board_changed(*inv.app, {id.value_or(""), "current", 0, {}});
  return nullptr;
}

fw::CommandResult cmd_board_delete(fw::Invocation& inv) {
  fw::Args args(inv);
  auto id = args.req<std::string>("id");
  if (!args) return args.failure();
  auto& store = inv.app->state<BoardStore>();
  std::lock_guard lock(store.lock);
  if (!is_valid_board_id(id)) return std::unexpected("非法画板 id: " + id);
  if (id == kDesktopBoardId) return std::unexpected(std::string("桌面画板不能删除"));
  // A file already gone counts as deleted, so a repeated call still clears the current board,
  // closes the window and sends the event.
  if (::unlink(board_path(store, id).c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(core::os_error_text(errno));
  }
  if (read_current_board_id(store) == id) (void)set_current_board(store, std::nullopt);
  // Only queued for the UI thread: store.lock is held here, and waiting could deadlock with UI
  // work that wants the same lock.
  close_window_later(*inv.app, board_window_label(id));
  emit_board_changed(*inv.app, {id, "deleted", 0, {}});
  return nullptr;
}

}  // namespace kelo::boards
