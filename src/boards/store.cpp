/*
 * Decides which ids are usable and derives file paths and revisions from them and the store.
 * board_path does not check its id, so callers run is_valid_board_id first.
 */
#include "boards/store.hpp"

#include <limits>

namespace kelo::boards {

bool is_valid_board_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::filesystem::path board_path(const BoardStore& store, std::string_view id) {
  return store.boards_dir / (std::string(id) + ".json");
}

std::filesystem::path current_board_path(const BoardStore& store) {
  return store.boards_dir / "current";
}

std::int64_t next_revision(std::int64_t stored) {
  // 41 becomes 42, but the maximum stays as it is because signed overflow is undefined.
  return stored == std::numeric_limits<std::int64_t>::max() ? stored : stored + 1;
}

}  // namespace kelo::boards
