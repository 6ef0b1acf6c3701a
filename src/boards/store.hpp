#pragma once
// The board store: where board files live, the id rule that guards every file name, and the one lock that
// serialises each read-modify-write of a board file or of the current-board file.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace kelo::boards {

struct BoardStore {
  std::filesystem::path boards_dir;    // <data>/boards
  std::filesystem::path members_path;  // <data>/desktop.json, read only by the start-up migration
  // Guards no data. Whoever reads a board file to write it back, or writes one, holds it for the whole step.
  // Not re-entrant: nothing called under it takes it again.
  std::mutex lock;
};

inline constexpr std::string_view kDesktopBoardId = "desktop";

// 1 to 64 bytes of ASCII letters, digits, "-" and "_". Also the rule for tile ids and member-list ids.
bool is_valid_board_id(std::string_view id);

// boards_dir/<id>.json; the caller checks the id.
std::filesystem::path board_path(const BoardStore& store, std::string_view id);
std::filesystem::path current_board_path(const BoardStore& store);

// stored + 1 that stops at the largest int64 instead of wrapping.
std::int64_t next_revision(std::int64_t stored);

}  // namespace kelo::boards
