#include "files/transfer_copy.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/now_ms.hpp"
#include "files/dir_reader.hpp"
#include "files/file_copy.hpp"
#include "files/path_parts.hpp"

namespace kelo::files {

namespace {

using Inode = std::pair<dev_t, ino_t>;

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

void measure_folder(DirReader& folder, std::uint64_t root_device, TransferTotals& totals) {
  std::vector<std::string> subfolders;
  while (const char* name = folder.next()) {
    const EntryKind kind = folder.kind_of_current();
    if (kind == EntryKind::Folder) {
      subfolders.emplace_back(name);
    } else if (kind == EntryKind::File) {
      struct stat st {};
      if (!folder.own_status(name, st) || !S_ISREG(st.st_mode)) continue;
      totals.bytes = add_saturating(totals.bytes, static_cast<std::uint64_t>(st.st_size));
      totals.files = add_saturating(totals.files, 1);
    }
  }
  for (const auto& name : subfolders) {
    auto sub = DirReader::open_at(folder, name.c_str());
    if (sub && sub->stays_on(root_device)) measure_folder(*sub, root_device, totals);
  }
}

bool taken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> r(::realpath(path.c_str(), nullptr), &std::free);
  if (!r) return std::nullopt;
  return std::string(r.get());
}

// The path with its folder part resolved and its last component kept as it is (a link stays the link).
std::optional<std::string> resolved_entry(const std::string& path) {
  const auto name = last_component(path);
  const std::string parent = parent_of(path);
  const auto folder = real_path(parent.empty() ? "." : parent);
  if (!name || !folder) return std::nullopt;
  return join_path(*folder, *name);
}

bool is_same_or_below(const std::string& path, const std::string& ancestor) {
  if (path == ancestor) return true;
  const std::string prefix = ancestor == "/" ? ancestor : ancestor + "/";
  return path.starts_with(prefix);
}

// The link at source made again at target, leading where it led (a relative link stays relative).
std::expected<void, std::string> copy_link(const std::string& source, const std::string& target) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(source.c_str(), text.data(), text.size());
    if (n < 0) return std::unexpected(core::last_os_error_text());
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      break;
    }
    text.resize(text.size() * 2);
  }
  if (::symlink(text.c_str(), target.c_str()) != 0) return std::unexpected(core::last_os_error_text());
  return {};
}

struct TreeCopy {
  const CopyHooks& hooks;
  std::optional<std::uint64_t> root_device;  // of the first folder copied
  std::vector<Inode> open_sources;           // the folders being copied, outermost first
  std::vector<Inode> made_targets;           // the folders the copy created

  bool seen(const Inode& id) const {
    return std::ranges::find(open_sources, id) != open_sources.end() ||
           std::ranges::find(made_targets, id) != made_targets.end();
  }

  std::expected<void, std::string> make_folder(const std::string& target) {
    if (::mkdir(target.c_str(), 0777) != 0) {
      const int err = errno;
      struct stat own {};
      // A folder left in place (the overwrite could not remove it) is copied into; never a link to one.
      if (err != EEXIST || ::lstat(target.c_str(), &own) != 0 || !S_ISDIR(own.st_mode))
        return std::unexpected(core::os_error_text(err));
    }
    struct stat made {};
    if (::lstat(target.c_str(), &made) == 0) made_targets.emplace_back(made.st_dev, made.st_ino);
    return {};
  }

  std::expected<void, std::string> copy(const std::string& source, const std::string& target) {
    struct stat own {};
    if (::lstat(source.c_str(), &own) != 0) return std::unexpected(core::last_os_error_text());
    struct stat followed = own;
    if (S_ISLNK(own.st_mode) && ::stat(source.c_str(), &followed) != 0)
      return std::unexpected(core::last_os_error_text());
    // Entering a link to a folder would copy what it leads to (the home folder, "/", the tree itself) under
    // totals that never counted it; the link itself is what the tree holds.
    if (S_ISLNK(own.st_mode) && S_ISDIR(followed.st_mode)) return copy_link(source, target);
    if (!S_ISDIR(followed.st_mode)) {
      if (const int err = copy_regular_file(source, target, hooks.cancelled)) {
        if (err == ECANCELED) return {};
        return std::unexpected(core::os_error_text(err));
      }
      // A link's own size: it adds to the bytes no more than it added to the totals.
      hooks.file_done(S_ISLNK(own.st_mode) ? 0 : static_cast<std::uint64_t>(own.st_size));
      return {};
    }
    const Inode id{followed.st_dev, followed.st_ino};
    if (seen(id)) return std::unexpected(core::os_error_text(ELOOP));
    if (auto made = make_folder(target); !made) return made;
    // Another file system is not entered: its mount point becomes an empty folder.
    auto folder = DirReader::open(source);
    if (!folder) return std::unexpected(core::last_os_error_text());
    if (!root_device) {
      root_device = folder->device();
    } else if (!folder->stays_on(*root_device)) {
      return {};
    }
    open_sources.push_back(id);
    std::vector<std::string> names;
    errno = 0;
    while (const char* name = folder->next())
      names.emplace_back(name);
    if (errno) return std::unexpected(core::last_os_error_text());
    for (const auto& name : names) {
      if (hooks.cancelled()) break;
      if (auto done = copy(join_path(source, name), join_path(target, name)); !done) return done;
    }
    open_sources.pop_back();
    return {};
  }
};

}  // namespace

void measure_transfer_totals(const std::string& path, TransferTotals& totals) {
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0) return;
  if (S_ISREG(own.st_mode)) {
    totals.bytes = add_saturating(totals.bytes, static_cast<std::uint64_t>(own.st_size));
    totals.files = add_saturating(totals.files, 1);
  } else if (S_ISDIR(own.st_mode)) {
    if (auto folder = DirReader::open(path)) measure_folder(*folder, folder->device(), totals);
  }
}

std::string free_transfer_target(const std::string& target) {
  if (!taken(target)) return target;
  const std::string name = last_component(target).value_or("");
  const std::string folder = parent_of(target);
  const auto dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot != 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : "";
  for (int n = 1; n <= 999; ++n) {
    std::string candidate = join_path(folder, stem + " (" + std::to_string(n) + ")" + ext);
    if (!taken(candidate)) return candidate;
  }
  return join_path(folder, stem + "_" + std::to_string(core::now_ms()) + ext);
}

bool target_holds_source(const std::string& source, const std::string& target) {
  struct stat src_own {
  }, tgt_own{};
  if (::lstat(source.c_str(), &src_own) != 0 || ::lstat(target.c_str(), &tgt_own) != 0) return false;
  if (src_own.st_dev == tgt_own.st_dev && src_own.st_ino == tgt_own.st_ino) return true;
  struct stat src_followed {};
  if (::stat(source.c_str(), &src_followed) == 0 && src_followed.st_dev == tgt_own.st_dev &&
      src_followed.st_ino == tgt_own.st_ino)
    return true;
  if (!S_ISDIR(tgt_own.st_mode)) return false;
  const auto into = resolved_entry(target);
  if (!into) return false;
  // What is copied is reached both through the source's own path and through what a link there leads to.
  for (const auto& from : {resolved_entry(source), real_path(source)})
    if (from && is_same_or_below(*from, *into)) return true;
  return false;
}

std::expected<void, std::string> copy_tree(const std::string& source, const std::string& target,
                                           const CopyHooks& hooks) {
  struct stat own {};
  if (::lstat(source.c_str(), &own) == 0 && S_ISDIR(own.st_mode)) {
    // A folder copied into its own subtree would grow while it is read.
    const auto from = real_path(source);
    const std::string parent = parent_of(target);
    const auto into = real_path(parent.empty() ? "." : parent);
    if (from && into && is_same_or_below(*into, *from)) return std::unexpected(core::os_error_text(EINVAL));
  }
  TreeCopy copy{hooks, std::nullopt, {}, {}};
  return copy.copy(source, target);
}

}  // namespace kelo::files
