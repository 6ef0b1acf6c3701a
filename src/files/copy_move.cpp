#include "files/copy_move.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "core/dir_stream.hpp"
#include "core/errors.hpp"
#include "core/real_path.hpp"
#include "files/file_copy.hpp"
#include "files/free_names.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "files/remove_tree.hpp"

namespace kelo::files {

namespace {

using Inode = std::pair<dev_t, ino_t>;

struct FolderWalk {
  dev_t root_dev;
  std::vector<Inode> open_sources;  // the folders being copied, outermost first
  std::vector<Inode> made_targets;  // every folder the copy created
  bool seen(const Inode& id) const {
    return std::find(open_sources.begin(), open_sources.end(), id) != open_sources.end() ||
           std::find(made_targets.begin(), made_targets.end(), id) != made_targets.end();
  }
};

std::unexpected<std::string> fail(std::string_view prefix, int err) {
  return std::unexpected(std::string(prefix) + core::os_error_text(err));
}

bool is_mount_root_followed(int folder_fd, const char* name, const struct stat& child, dev_t root_dev) {
  if (child.st_dev != root_dev) return true;
  struct statx sx {};
  return ::statx(folder_fd, name, AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) == 0 &&
         (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

std::expected<void, std::string> make_folder(FolderWalk& walk, const std::string& target) {
  std::error_code ec;
  std::filesystem::create_directories(target, ec);
  if (ec) return fail("创建目录失败: ", ec.value());
  struct stat made {};
  if (::stat(target.c_str(), &made) == 0) walk.made_targets.emplace_back(made.st_dev, made.st_ino);
  return {};
}

std::expected<void, std::string> copy_folder(FolderWalk& walk, const std::string& source,
                                             const struct stat& source_st, const std::string& target) {
  if (auto made = make_folder(walk, target); !made) return made;
  auto stream = core::DirStream::open(source);
  if (!stream) return fail("读取目录失败: ", stream.error());
  walk.open_sources.emplace_back(source_st.st_dev, source_st.st_ino);
  const int fd = stream->fd();
  for (;;) {
    const dirent* d = stream->next();
    if (!d) {
      if (stream->error()) return std::unexpected(core::os_error_text(stream->error()));
      break;
    }
    const char* n = d->d_name;
    const std::string child_source = join_path(source, n);
    const std::string child_target = join_path(target, n);
    struct stat child {};
    if (::fstatat(fd, n, &child, 0) == 0 && S_ISDIR(child.st_mode)) {
      // A link back to a folder above, or into the copy itself, would never end.
      if (walk.seen({child.st_dev, child.st_ino})) return std::unexpected(core::os_error_text(ELOOP));
      // Another file system is not entered: its mount point is copied as an empty folder.
      if (is_mount_root_followed(fd, n, child, walk.root_dev)) {
        if (auto made = make_folder(walk, child_target); !made) return made;
        continue;
      }
      if (auto copied = copy_folder(walk, child_source, child, child_target); !copied) return copied;
      continue;
    }
    if (const int err = copy_regular_file(child_source, child_target)) return fail("复制失败: ", err);
  }
  walk.open_sources.pop_back();
  return {};
}

bool is_folder(const std::string& path, struct stat* st = nullptr) {
  struct stat local {};
  if (!st) st = &local;
  return ::stat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

}  // namespace

std::expected<void, std::string> copy_item(const std::string& source, const std::string& target) {
  struct stat st {};
  if (!is_folder(source, &st)) {
    if (const int err = copy_regular_file(source, target)) return fail("复制文件失败: ", err);
    return {};
  }
  // A folder copied into itself would grow while it is read.
  const auto from = core::real_path(source);
  const auto into = core::real_path(parent_of(target).empty() ? "." : parent_of(target));
  if (from && into && (*into == *from || into->starts_with(*from == "/" ? *from : *from + "/")))
    return std::unexpected(core::os_error_text(EINVAL));
  FolderWalk walk{st.st_dev, {}, {}};
  return copy_folder(walk, source, st, target);
}

std::expected<std::uint64_t, std::string> copy_paths(const std::vector<std::string>& sources,
                                                     const std::string& dest_dir) {
  if (path_refusal(dest_dir) || !is_folder(dest_dir)) return std::unexpected("目标不是文件夹");
  std::uint64_t copied = 0;
  for (const auto& source : sources) {
    if (const int refused = path_refusal(source)) return fail("复制文件失败: ", refused);
    const std::string target = unique_target_path(dest_dir, last_component(source).value_or(""));
    if (auto done = copy_item(source, target); !done) return std::unexpected(done.error());
    ++copied;
  }
  return copied;
}

std::expected<std::uint64_t, std::string> move_paths(const std::vector<std::string>& sources,
                                                     const std::string& dest_dir) {
  if (path_refusal(dest_dir) || !is_folder(dest_dir)) return std::unexpected("目标不是文件夹");
  std::uint64_t moved = 0;
  for (const auto& source : sources) {
    const auto name = last_component(source);
    if (!name || path_refusal(source)) return std::unexpected("无效的源路径");
    const std::string target = unique_target_path(dest_dir, *name);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      ++moved;
      continue;
    }
    // Only another file system makes a copy necessary; any other refusal stands.
    if (errno != EXDEV) return std::unexpected(core::last_os_error_text());
    if (auto copied = copy_item(source, target); !copied) return std::unexpected(copied.error());
    struct stat own {};
    const bool folder = ::lstat(source.c_str(), &own) == 0 && S_ISDIR(own.st_mode);
    if (const int err = remove_path(source); err && err != ENOENT)
      return fail(folder ? "清理源目录失败: " : "清理源文件失败: ", err);
    ++moved;
  }
  return moved;
}

}  // namespace kelo::files
