#include "files/copy_move.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/errors.hpp"
#include "core/real_path.hpp"
#include "files/free_names.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "files/remove_tree.hpp"
#include "files/transfer_copy.hpp"

namespace kelo::files {

namespace {

constexpr CopyTexts kTexts{
    .item = "复制文件失败: ", .folder = "创建目录失败: ", .listing = "读取目录失败: ", .entry = "复制失败: "};
// A move that has to copy fails as a move: the user asked for nothing to be copied.
constexpr CopyTexts kMoveTexts{
    .item = "移动文件失败: ", .folder = "创建目录失败: ", .listing = "读取目录失败: ", .entry = "移动失败: "};

// Nothing to cancel and nobody to tell: these commands answer when they are done.
const CopyHooks& no_hooks() {
  static const CopyHooks hooks{[] { return false; }, [](std::uint64_t) {}};
  return hooks;
}

std::unexpected<std::string> fail(std::string_view prefix, int err) {
  return std::unexpected(std::string(prefix) + core::os_error_text(err));
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mount a folder is on (links followed), when the system tells it.
std::optional<std::uint64_t> mount_of(const std::string& folder) {
  struct statx sx {};
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
    return std::nullopt;
  return sx.stx_mnt_id;
}

// The moves that cross file systems, copied together by one batch. Each source goes once its copy is whole,
// in the sources' order, and before anything after it is renamed or read, so that what stands on disk and
// the failure answered are those of moving the items one after another.
std::string free_child(const std::string& wanted) {
  return unique_child_name(wanted);
}

struct CrossMoves {
  CopyBatch batch{no_hooks(), kMoveTexts, free_child};
  struct Item {
    std::string source;
    std::string target;
    bool target_free;  // nothing stood there, not even a dangling link (which a free name may be)
  };
  std::vector<Item> items;                  // since the batch's last finish, in order
  std::unordered_set<std::string> sources;  // theirs, with the folder part resolved
  std::unordered_set<std::string> folders;  // every folder above one of those
  // The sources of a call mostly share one folder.
  std::unordered_map<std::string, std::optional<std::string>> real_folders;
  std::unordered_map<std::string, std::optional<std::uint64_t>> mounts;
  std::uint64_t moved = 0;

  std::optional<std::uint64_t> mount_of_folder(const std::string& folder) {
    auto found = mounts.find(folder);
    if (found == mounts.end()) found = mounts.emplace(folder, mount_of(folder)).first;
    return found->second;
  }

  // The path with its folder part resolved and its last component kept (a link stays the link).
  std::optional<std::string> resolved(const std::string& path) {
    const std::string folder = parent_of(path);
    auto found = real_folders.find(folder);
    if (found == real_folders.end()) {
      auto real = core::real_path(folder);
      found = real_folders.emplace(folder, real ? std::optional(std::move(*real)) : std::nullopt).first;
    }
    const auto name = last_component(path);
    if (!found->second || !name) return std::nullopt;
    return join_path(*found->second, *name);
  }

  void note_source(const std::string& source) {
    auto entry = resolved(source);
    if (!entry) return;
    for (std::string folder = parent_of(*entry); folders.insert(folder).second && folder != "/";
         folder = parent_of(folder)) {
    }
    sources.insert(std::move(*entry));
  }

  // The path is one of the sources, lies below one, or holds one.
  bool meets_sources(const std::string& path) const {
    if (folders.contains(path)) return true;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
      if (sources.contains(path.substr(0, slash))) return true;
    return sources.contains(path);
  }
};

// A source that lies in what the batch makes, or that reaches (itself or through the link it is) a source
// whose removal is still to come.
bool touches(CrossMoves& across, const std::string& source) {
  if (across.batch.holds(source)) return true;
  const auto entry = across.resolved(source);
  if (!entry || across.meets_sources(*entry)) return true;
  struct stat own {};
  if (::lstat(source.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) return false;
  const auto reached = core::real_path(source);
  return !reached || across.meets_sources(*reached);
}

std::unexpected<std::string> cleanup_failure(const std::string& source, int err) {
  struct stat own {};
  const bool folder = ::lstat(source.c_str(), &own) == 0 && S_ISDIR(own.st_mode);
  return fail(folder ? "清理源目录失败: " : "清理源文件失败: ", err);
}

// Ends the batch (or takes the failure it answered) and removes the sources of the copies that are whole,
// in order. Where a removal fails, moving one item after another would have stopped before copying the
// next: the copies after it, all made by this call, are taken back. A failed copy stays as far as it got.
std::expected<void, std::string> settle(CrossMoves& across,
                                        std::optional<std::string> failed = std::nullopt) {
  if (!failed) {
    if (auto done = across.batch.finish(); !done) failed = done.error();
  }
  const std::size_t whole = failed ? across.batch.whole_before_failure() : across.items.size();
  const std::size_t made = std::min(failed ? whole + 1 : whole, across.items.size());
  std::expected<void, std::string> outcome;
  for (std::size_t i = 0; i < whole && outcome; ++i) {
    const std::string& source = across.items[i].source;
    if (const int err = remove_path(source); err && err != ENOENT) {
      outcome = cleanup_failure(source, err);
      // An item that took another free name than the one it was given made it.
      const auto& targets = across.batch.targets();
      for (std::size_t later = i + 1; later < made; ++later) {
        const auto& item = across.items[later];
        const std::string& made_at = later < targets.size() ? targets[later] : item.target;
        if (item.target_free || made_at != item.target) (void)remove_path(made_at);
      }
    } else {
      ++across.moved;
    }
  }
  if (outcome && failed) outcome = std::unexpected(*failed);
  across.items.clear();
  across.sources.clear();
  across.folders.clear();
  across.real_folders.clear();
  return outcome;
}

}  // namespace

std::expected<std::uint64_t, std::string> copy_paths(const std::vector<std::string>& sources,
                                                     const std::string& dest_dir) {
  if (path_refusal(dest_dir) || !is_folder(dest_dir)) return std::unexpected("目标不是文件夹");
  // Many small items are copied together; what stands on disk after a failure is still what copying them
  // one after another would have left.
  CopyBatch batch(no_hooks(), kTexts, free_child);
  std::uint64_t copied = 0;
  for (const auto& named : sources) {
    const std::string source = item_path(named);
    const int refused = path_refusal(source);
    // A source in what the batch is still making is read once that is complete.
    if (refused || batch.holds(source)) {
      if (auto done = batch.finish(); !done) return std::unexpected(done.error());
    }
    if (refused) return fail(kTexts.item, refused);
    std::string target = unique_target_path(dest_dir, last_component(source).value_or(""));
    // A free name the batch has taken but not made yet is not free.
    if (batch.claims(target)) {
      if (auto done = batch.finish(); !done) return std::unexpected(done.error());
      target = unique_target_path(dest_dir, last_component(source).value_or(""));
    }
    // Another copy may take the free name before this one makes it: it then takes the next.
    if (auto added = batch.add(source, target, join_path(dest_dir, last_component(source).value_or("")));
        !added)
      return std::unexpected(added.error());
    ++copied;
  }
  if (auto done = batch.finish(); !done) return std::unexpected(done.error());
  return copied;
}

std::expected<std::uint64_t, std::string> move_paths(const std::vector<std::string>& sources,
                                                     const std::string& dest_dir) {
  if (path_refusal(dest_dir) || !is_folder(dest_dir)) return std::unexpected("目标不是文件夹");
  CrossMoves across;
  const auto dest_mount = mount_of(dest_dir);
  for (const auto& named : sources) {
    const std::string source = item_path(named);
    const auto name = last_component(source);
    if (!name || path_refusal(source)) {
      if (auto done = settle(across); !done) return std::unexpected(done.error());
      return std::unexpected("无效的源路径");
    }
    // A source the copies in hand read, make or remove is met as it stands once they are done.
    if (!across.items.empty() && touches(across, source)) {
      if (auto done = settle(across); !done) return std::unexpected(done.error());
    }
    std::string target = unique_target_path(dest_dir, *name);
    // A free name the batch has taken but not made yet is not free.
    if (across.batch.claims(target)) {
      if (auto done = settle(across); !done) return std::unexpected(done.error());
      target = unique_target_path(dest_dir, *name);
    }
    // From a folder on another mount than the target's a rename fails with EXDEV, and nothing else; one
    // that may succeed comes after the moves before it.
    if (!across.items.empty()) {
      const auto from = across.mount_of_folder(parent_of(source));
      if (!dest_mount || !from || *from == *dest_mount) {
        if (auto done = settle(across); !done) return std::unexpected(done.error());
      }
    }
    // Another move may take the free name before the rename: it then takes the next.
    const std::string wanted = join_path(dest_dir, *name);
    const int err = make_under_free_name(target, next_free_child(wanted), [&](const std::string& path) {
      return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0 ? errno : 0;
    });
    if (err == 0) {
      ++across.moved;
      continue;
    }
    // Only another file system makes a copy necessary; any other refusal stands, in the words of the copy it
    // would have gone on as: a move into itself as the copy refuses that, anything else (a missing source
    // among them) as a failed move of the item.
    if (err != EXDEV) {
      const std::string refused =
          err == EINVAL ? core::os_error_text(err) : std::string(kMoveTexts.item) + core::os_error_text(err);
      if (auto done = settle(across); !done) return std::unexpected(done.error());
      return std::unexpected(refused);
    }
    struct stat there {};
    across.items.push_back({source, target, ::lstat(target.c_str(), &there) != 0});
    across.note_source(source);
    if (auto added = across.batch.add(source, target, wanted); !added) {
      auto done = settle(across, added.error());
      return std::unexpected(done.error());
    }
  }
  if (auto done = settle(across); !done) return std::unexpected(done.error());
  return across.moved;
}

}  // namespace kelo::files
