#include "files/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>

#include "core/dir_stream.hpp"
#include "core/text.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "framework/work_share.hpp"

namespace kelo::files {

namespace {

// Small enough that the workers share a folder of a few thousand entries, large enough that taking a chunk
// costs nothing beside its reads.
constexpr std::size_t kStatChunk = 512;

}  // namespace

std::expected<std::vector<FsEntry>, int> list_folder(const std::string& dir, bool show_hidden) {
  if (const int refused = path_refusal(dir)) return std::unexpected(refused);
  auto stream = core::DirStream::open(dir);
  if (!stream) return std::unexpected(stream.error());
  const int fd = stream->fd();

  // Names first, then their status reads spread over idle workers: on a folder of 100,000 entries the reads
  // are most of the time, and the kernel serves them side by side.
  std::vector<std::string> raw_names;
  while (const dirent* d = stream->next()) {
    const char* raw = d->d_name;
    // Hidden is a matter of the name alone, so a hidden entry costs no system call.
    if (!show_hidden && raw[0] == '.') continue;
    raw_names.emplace_back(raw);
  }

  std::vector<std::optional<FsEntry>> built(raw_names.size());
  std::vector<std::string> built_keys(raw_names.size());
  fw::parallel_for(raw_names.size(), kStatChunk, [&](std::size_t i) {
    const char* raw = raw_names[i].c_str();
    // One call for an ordinary entry on the open folder; a link needs a second for its target.
    struct stat own {};
    if (::fstatat(fd, raw, &own, AT_SYMLINK_NOFOLLOW) != 0) return;
    struct stat followed {};
    const bool has_followed = S_ISLNK(own.st_mode) && ::fstatat(fd, raw, &followed, 0) == 0;
    // The name's bytes as they are, whether UTF-8 or not: the path must name this entry and no other.
    std::string name = std::move(raw_names[i]);
    std::string path = join_path(dir, name);
    built_keys[i] = core::lower_full(name);
    built[i] = make_fs_entry(std::move(name), std::move(path), own, has_followed ? &followed : nullptr);
  });
  std::vector<FsEntry> entries;
  std::vector<std::string> keys;
  entries.reserve(built.size());
  keys.reserve(built.size());
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!built[i]) continue;
    entries.push_back(std::move(*built[i]));
    keys.push_back(std::move(built_keys[i]));
  }

  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (entries[a].is_dir != entries[b].is_dir) return entries[a].is_dir;
    return keys[a] < keys[b];
  });
  std::vector<FsEntry> sorted;
  sorted.reserve(entries.size());
  for (const std::size_t i : order)
    sorted.push_back(std::move(entries[i]));
  return sorted;
}

std::vector<FsEntry> entries_for_paths(const std::vector<std::string>& paths) {
  std::vector<FsEntry> out;
  for (const auto& p : paths)
    if (auto e = path_refusal(p) ? std::nullopt : fs_entry_from_path(p)) out.push_back(std::move(*e));
  return out;
}

}  // namespace kelo::files
