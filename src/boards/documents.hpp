#pragma once
// Board documents on disk. A document is a generic JSON value so that every key the host does not touch
// survives each read and write; it is written pretty with its keys in ascending byte order.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "boards/store.hpp"
#include "core/json.hpp"
#include "core/state_file.hpp"
#include "framework/ipc.hpp"

namespace kelo::boards {

// err is 0 when the bytes were read but are not UTF-8.
using TextReadError = core::StateReadError;

// The whole file as UTF-8 text, through the host's one state-file reader.
std::expected<std::string, TextReadError> read_utf8_file(const std::filesystem::path& path,
                                                         std::size_t max_bytes = core::kDocumentCap);
// read_utf8_file then the strict JSON reader; the error is only for logs, the callers skip such files.
std::expected<core::Json, std::string> read_json_file(const std::filesystem::path& path);

struct BoardReadError {
  std::string message;
  bool missing = false;  // the board file does not exist
};

// Any JSON value the file holds, not only objects. Takes no lock.
std::expected<core::Json, BoardReadError> read_board_file(const BoardStore& store, std::string_view id);
std::expected<core::Json, std::string> read_board(const BoardStore& store, std::string_view id);

// Checks the id, that the document is an object and that a text `id` in it matches; does not stamp
// updatedMs. Callers hold store.lock.
std::expected<void, std::string> write_board(const BoardStore& store, std::string_view id,
                                             const core::Json& document);

// Through the sibling "<name>.json.tmp"; the error is the bare system error text.
std::expected<void, std::string> write_json_atomic(const std::filesystem::path& path, std::string_view bytes);

// A document's revision: its integer updatedMs as int64, else 0.
std::int64_t board_updated_ms(const core::Json& document);
// The same reading rule for any member (the migration orders member boards by createdMs with it).
std::int64_t int64_member(const core::Json& document, std::string_view key);

// The desktop board, created with its default document when its file does not exist. An existing file that
// cannot be read or parsed is reported, never replaced. Callers hold store.lock.
std::expected<core::Json, std::string> ensure_desktop_board(const BoardStore& store);

fw::CommandResult cmd_board_load(fw::Invocation& inv);
fw::CommandResult cmd_board_desktop(fw::Invocation& inv);

}  // namespace kelo::boards
