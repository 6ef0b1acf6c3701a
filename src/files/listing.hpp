#pragma once
// The entries of one folder, and the entries of a list of paths.
#include <expected>
#include <string>
#include <vector>

#include "files/entry.hpp"

namespace kelo::files {

// Folders first, then by lower-cased name byte by byte; hidden entries only when asked. The error is errno of
// opening the folder.
std::expected<std::vector<FsEntry>, int> list_folder(const std::string& dir, bool show_hidden);

// One entry per path that has one, in the order given, duplicates kept.
std::vector<FsEntry> entries_for_paths(const std::vector<std::string>& paths);

}  // namespace kelo::files
