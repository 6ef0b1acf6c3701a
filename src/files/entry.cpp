/*
 * Turns the results of lstat and stat into FsEntry records, and records into JSON.
 * fs_entry_from_path reads the status and hands it to make_fs_entry, which derives the fields.
 * From there to_json and both write_fs_entries build JSON values through record_of, while
 * append_fs_entries writes the text itself, so a field added or moved in one of these two must
 * change in the other too.
 */
#include "files/entry.hpp"

#include <type_traits>
#include <utility>

#include "core/json_writer.hpp"
#include "core/text.hpp"
#include "files/path_parts.hpp"

namespace kelo::files {

std::int64_t modified_ms_of(const struct stat& st) {
  // Past this test both parts are non-negative, so the division rounds down: 5 s and 1,999,999 ns
  // give 5001.
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::string extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden name, so ".profile" has no extension, while "a.tar.GZ" gives "gz"
  // and "name." gives an empty text.
  if (dot == std::string_view::npos || dot == 0) return {};
  return core::lower_full(name.substr(dot + 1));
}

FsEntry make_fs_entry(std::string name, std::string path, const struct stat& own,
                      const struct stat* followed) {
  // Type, size and time come from the link's target, so a link to a folder is both is_symlink and
  // is_dir. A broken link is neither folder nor file and has size 0.
  const struct stat& target = followed ? *followed : own;
  FsEntry e;
  e.is_symlink = S_ISLNK(own.st_mode);
  e.is_dir = S_ISDIR(target.st_mode);
  // Only a regular file is a file: a FIFO, socket or device has no contents to size, preview or copy.
  e.is_file = S_ISREG(target.st_mode);
  e.size = e.is_file ? static_cast<std::uint64_t>(target.st_size) : 0;
  e.modified_ms = modified_ms_of(target);
  // Has to run before name is moved away below. A folder called "photos.old" keeps an empty ext.
  if (e.is_file) e.ext = extension_of(name);
  e.hidden = name.starts_with('.');
  e.name = std::move(name);
  e.path = std::move(path);
  return e;
}

std::optional<FsEntry> fs_entry_from_path(std::string_view path) {
  auto name = last_component(path);
  if (!name) return std::nullopt;
  const std::string raw(path);
  struct stat own {};
  if (::lstat(raw.c_str(), &own) != 0) return std::nullopt;
  struct stat followed {};
  // A failed stat on a link still yields an entry, described by the link's own status.
  const bool has_followed = S_ISLNK(own.st_mode) && ::stat(raw.c_str(), &followed) == 0;
  return make_fs_entry(std::move(*name), raw, own, has_followed ? &followed : nullptr);
}

namespace {

// Appended straight to the object's storage: the keys are known to be distinct, and emplace would compare
// each new key with the ones before it, which shows on listings of 100,000 entries.
template <typename Entry>
core::OrderedJson record_of(Entry&& e) {
  core::OrderedJson::object_t obj;
  auto& fields = static_cast<std::vector<core::OrderedJson::object_t::value_type>&>(obj);
  fields.reserve(9);
  // Forwarding e several times is sound because each use moves out one text member and leaves the
  // others readable.
  fields.emplace_back("name", std::forward<Entry>(e).name);
  fields.emplace_back("path", std::forward<Entry>(e).path);
  fields.emplace_back("is_dir", e.is_dir);
  fields.emplace_back("is_file", e.is_file);
  fields.emplace_back("is_symlink", e.is_symlink);
  fields.emplace_back("size", e.size);
  fields.emplace_back("modified_ms", e.modified_ms);
  fields.emplace_back("ext", std::forward<Entry>(e).ext);
  fields.emplace_back("hidden", e.hidden);
  return core::OrderedJson(std::move(obj));
}

template <typename Entries>
core::OrderedJson records_of(Entries&& entries) {
  core::OrderedJson out = core::OrderedJson::array();
  auto& items = out.get_ref<core::OrderedJson::array_t&>();
  items.reserve(entries.size());
  for (auto& e : entries) {
    // Entries deduces to a reference for an lvalue list, so its texts are copied; for an rvalue
    // list they are moved, and the caller's entries are left without dependable texts.
    if constexpr (std::is_rvalue_reference_v<Entries&&>) {
      items.push_back(record_of(std::move(e)));
    } else {
      items.push_back(record_of(e));
    }
  }
  return out;
}

}  // namespace

core::OrderedJson to_json(const FsEntry& e) {
  return record_of(e);
}

core::OrderedJson write_fs_entries(const std::vector<FsEntry>& entries) {
  return records_of(entries);
}

core::OrderedJson write_fs_entries(std::vector<FsEntry>&& entries) {
  return records_of(std::move(entries));
}

void append_fs_entries(std::string& out, const std::vector<FsEntry>& entries) {
  // About the fixed part of a record plus its texts, so that the text grows once.
  std::size_t estimate = 2;
  for (const auto& e : entries)
    estimate += 112 + e.name.size() + e.path.size() + e.ext.size();
  // Characters that need escaping are not in the estimate; a listing with many of them just makes
  // the string grow again.
  out.reserve(out.size() + estimate);
  out.push_back('[');
  bool first = true;
  for (const auto& e : entries) {
    if (!first) out.push_back(',');
    first = false;
    out.append("{\"name\":");
    core::append_json_string(out, e.name);
    out.append(",\"path\":");
    core::append_json_string(out, e.path);
    out.append(",\"is_dir\":");
    core::append_json_bool(out, e.is_dir);
    out.append(",\"is_file\":");
    core::append_json_bool(out, e.is_file);
    out.append(",\"is_symlink\":");
    core::append_json_bool(out, e.is_symlink);
    out.append(",\"size\":");
    core::append_json_number(out, e.size);
    out.append(",\"modified_ms\":");
    core::append_json_number(out, e.modified_ms);
    out.append(",\"ext\":");
    core::append_json_string(out, e.ext);
    out.append(",\"hidden\":");
    core::append_json_bool(out, e.hidden);
    out.push_back('}');
  }
  out.push_back(']');
}

}  // namespace kelo::files
