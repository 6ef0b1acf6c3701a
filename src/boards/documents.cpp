/*
 * Reads, checks and writes board documents as JSON files. Reading goes from bytes through a UTF-8
 * check to the parser, and each layer above adds its own error text. Writing checks the id and the
 * document before anything reaches the disk. The functions take no lock themselves; of the two
 * handlers at the end, the one that may create the desktop board holds store.lock.
 */
#include "boards/documents.hpp"

#include <sys/stat.h>
#include <cerrno>
#include <limits>

#include "core/atomic_write.hpp"
#include "core/errors.hpp"
#include "core/now_ms.hpp"
#include "core/state_file.hpp"
#include "core/utf8.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"

namespace kelo::boards {

using core::Json;

// Invalid UTF-8 fails the whole read; no byte is replaced or dropped.
std::expected<std::string, TextReadError> read_utf8_file(const std::filesystem::path& path,
                                                         std::size_t max_bytes) {
  auto text = core::read_state_file(path, max_bytes);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!core::is_valid_utf8(*text))
    return std::unexpected(TextReadError{0, "stream did not contain valid UTF-8"});
  return std::move(*text);
}

std::expected<Json, std::string> read_json_file(const std::filesystem::path& path) {
  auto text = read_utf8_file(path);
  if (!text) return std::unexpected(text.error().text);
  return core::parse_json(*text);
}

// The id is checked before a path is made from it. The error also tells a missing file from any
// other read failure, a distinction that read_board drops by passing on only the message.
std::expected<Json, BoardReadError> read_board_file(const BoardStore& store, std::string_view id) {
  if (!is_valid_board_id(id)) return std::unexpected(BoardReadError{"非法画板 id: " + std::string(id)});
  auto text = read_utf8_file(board_path(store, id));
  if (!text) {
    return std::unexpected(BoardReadError{"读取画板失败: " + text.error().text, text.error().missing()});
  }
  auto value = core::parse_json(*text);
  if (!value) return std::unexpected(BoardReadError{"解析画板失败: " + value.error()});
  return std::move(*value);
}

std::expected<Json, std::string> read_board(const BoardStore& store, std::string_view id) {
  auto value = read_board_file(store, id);
  if (!value) return std::unexpected(std::move(value.error().message));
  return std::move(*value);
}

// The bytes are written as given and not checked to be JSON: set_current_board stores a bare id
// this way.
std::expected<void, std::string> write_json_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes) {
  auto written = core::atomic_write(path, bytes, "json.tmp");
  if (!written) return std::unexpected(written.error().text());
  return {};
}

std::expected<void, std::string> write_board(const BoardStore& store, std::string_view id,
                                             const Json& document) {
  if (!is_valid_board_id(id)) return std::unexpected("非法画板 id: " + std::string(id));
  if (!document.is_object()) return std::unexpected(std::string("画板内容必须是 JSON 对象"));
  // A document without an id, or with one that is not a string, is accepted; only a different id
  // is refused. Saved under the wrong name, a board would be left out by list_boards.
  auto own_id = document.find("id");
  if (own_id != document.end() && own_id->is_string() && own_id->get_ref<const std::string&>() != id) {
    return std::unexpected(std::string("画板 id 与文档内 id 不一致"));
  }
  return write_json_atomic(board_path(store, id), core::to_pretty_json(document));
}

// Gives 0 for anything that is not an integer in the int64 range: a missing key, 12.5, "7" or
// 9223372036854775808. -5 and 1700 come back unchanged.
std::int64_t int64_member(const Json& document, std::string_view key) {
  if (!document.is_object()) return 0;
  auto it = document.find(key);
  if (it == document.end()) return 0;
  // is_number_integer is true for unsigned values too, so they are excluded here and get the range
  // check below, without which a large one would turn negative.
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(u);
  }
  return 0;
}

std::int64_t board_updated_ms(const Json& document) {
  return int64_member(document, "updatedMs");
}

// Callers hold store.lock, so that two of them cannot both find the file missing and create it.
std::expected<Json, std::string> ensure_desktop_board(const BoardStore& store) {
  struct stat st {};
  // A desktop board that exists but cannot be read or parsed returns its error; it is not
  // overwritten with an empty one.
  if (::stat(board_path(store, kDesktopBoardId).c_str(), &st) == 0) return read_board(store, kDesktopBoardId);
  const std::int64_t now = core::now_ms();
  // Both times come from the same reading of the clock, so a new board has equal createdMs and
  // updatedMs.
  Json board = {
      {"activeTileId", nullptr},
      {"createdMs", now},
      {"id", kDesktopBoardId},
      {"layouts", {{"board", Json::object()}, {"desktop", Json::object()}, {"main", Json::object()}}},
      {"name", "桌面画板"},
      {"tiles", Json::array()},
      {"updatedMs", now},
  };
  if (auto written = write_board(store, kDesktopBoardId, board); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return board;
}

// Takes no lock and never creates a board: a missing one is an error, even the desktop board.
fw::CommandResult cmd_board_load(fw::Invocation& inv) {
  fw::Args args(inv);
  auto id = args.req<std::string>("id");
  if (!args) return args.failure();
  auto board = read_board(inv.app->state<BoardStore>(), id);
  if (!board) return std::unexpected(board.error());
  return core::OrderedJson(*board);
}

fw::CommandResult cmd_board_desktop(fw::Invocation& inv) {
  auto& store = inv.app->state<BoardStore>();
  // Held over both the existence check and the write.
  std::lock_guard lock(store.lock);
  auto board = ensure_desktop_board(store);
  if (!board) return std::unexpected(board.error());
  return core::OrderedJson(*board);
}

}  // namespace kelo::boards
