#pragma once
// The file-entry record that every pane, fence tile and query answers with.
#include <sys/stat.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace kelo::files {

struct FsEntry {
  std::string name;  // the name's bytes, UTF-8 or not (the JSON writers escape what is not)
  std::string path;  // likewise
  bool is_dir = false;
  bool is_file = false;
  bool is_symlink = false;
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;
  std::string ext;
  bool hidden = false;
};

// From the entry's own status (lstat) and, for a link, its followed status (stat); followed is null when the
// link's target cannot be read, and the own status then stands in for it.
FsEntry make_fs_entry(std::string name, std::string path, const struct stat& own,
                      const struct stat* followed);

// Nothing when the path has no last component or its own status cannot be read.
std::optional<FsEntry> fs_entry_from_path(std::string_view path);

// Milliseconds since 1970 of a status's modification time; 0 before 1970.
std::int64_t modified_ms_of(const struct stat& st);
// The lower-cased text after the last "." of a file name; empty without one or when it is the first
// character.
std::string extension_of(std::string_view name);

core::OrderedJson to_json(const FsEntry& entry);
core::OrderedJson write_fs_entries(const std::vector<FsEntry>& entries);
// The same, moving the texts out of the entries.
core::OrderedJson write_fs_entries(std::vector<FsEntry>&& entries);
// The same bytes as the compact text of write_fs_entries, written straight onto out: a listing of 100,000
// entries never becomes a JSON value.
void append_fs_entries(std::string& out, const std::vector<FsEntry>& entries);

}  // namespace kelo::files
