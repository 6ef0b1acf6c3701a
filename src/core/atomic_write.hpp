#pragma once
// Whole-file writes that a reader never sees half done: a sibling temporary file, fsync, then rename.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::core {

// The sibling that a write goes through: the file name's extension replaced by tmp_ext ("json.tmp",
// "png.tmp"), or tmp_ext appended after a dot when the name has none ("current" -> "current.json.tmp").
std::filesystem::path temp_sibling(const std::filesystem::path& target, std::string_view tmp_ext);

enum class WriteStage { CreateTemp, Write, Rename };

struct WriteError {
  WriteStage stage;
  int err;                   // errno
  std::string text() const;  // the system error text
};

// Removes the temporaries (names ending in "." and tmp_ext) that writes into folder left behind when the
// process was killed between creating and renaming them (a link in such a name goes as a link); anything
// else, a folder among it, stays, and so do the temporaries named in keep (those another process may be
// writing now).
// Only for a folder no write of this process can be under way in.
void remove_left_temp_siblings(const std::filesystem::path& folder, std::string_view tmp_ext,
                               const std::vector<std::filesystem::path>& keep = {});

// Writes bytes to the temporary sibling and renames it over target. A stale temporary file (or a link in its
// place) is removed first and the new one created exclusively, so that no link is ever followed. When the
// rename fails the temporary file is left in place with the new content.
std::expected<void, WriteError> atomic_write(const std::filesystem::path& target, std::string_view bytes,
                                             std::string_view tmp_ext = "json.tmp");

}  // namespace kelo::core
