#include "files/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/dir_stream.hpp"
#include "core/unique_fd.hpp"
#include "files/path_parts.hpp"

namespace kelo::files {

std::expected<core::UniqueFd, int> open_folder(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  return fd;
}

bool is_mount_root_at(int folder_fd, const char* name, const struct stat& own, const struct stat& folder) {
  if (own.st_dev != folder.st_dev) return true;
  struct statx sx {};
  if (::statx(folder_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return false;
}

namespace {

struct Listed {
  ino_t inode;
  unsigned char type;
  std::string name;
};

int remove_folder_at(int parent_fd, const char* name, const struct stat& own) {
  int err = 0;
  {
    core::UniqueFd opened(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) {
      err = errno;
      // Swapped for a link or a file since its status was read: remove what is there now, as a single item.
      if (err == ELOOP || err == ENOTDIR) return ::unlinkat(parent_fd, name, 0) == 0 ? 0 : errno;
      return err;
    }
    auto stream = core::DirStream::adopt(std::move(opened));
    if (!stream) return stream.error();
    const int fd = stream->fd();
    struct stat self {};
    if (::fstat(fd, &self) != 0 || self.st_dev != own.st_dev || self.st_ino != own.st_ino) return EBUSY;
    // Names first, then removal: unlinking while reading the same stream may skip entries.
    std::vector<Listed> listed;
    while (const dirent* d = stream->next())
      listed.push_back({d->d_ino, d->d_type, d->d_name});
    err = stream->error();
    // In the order of their inodes, as rm does for a large folder: neighbours share the blocks of the inode
    // table that each removal writes, where the listing's order (by hash of the name) jumps all over it.
    std::ranges::sort(listed, {}, &Listed::inode);
    for (const auto& [inode, type, n] : listed) {
      if (err) break;
      // What the listing says is no folder is removed as one item straight away: the link or file it is
      // cannot take anything else with it, and a folder swapped in since refuses (EISDIR) and is looked at.
      if (type != DT_DIR && type != DT_UNKNOWN) {
        if (::unlinkat(fd, n.c_str(), 0) == 0 || errno == ENOENT) continue;
        if (errno != EISDIR) {
          err = errno;
          continue;
        }
      }
      struct stat child {};
      if (::fstatat(fd, n.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) err = errno;
        continue;
      }
      if (S_ISDIR(child.st_mode) && is_mount_root_at(fd, n.c_str(), child, self)) {
        err = EBUSY;
        break;
      }
      const int e = remove_entry_at(fd, n.c_str(), child);
      if (e && e != ENOENT) err = e;
    }
  }
  if (err) return err;
  return ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

int remove_entry_at(int folder_fd, const char* name, const struct stat& own) {
  if (S_ISDIR(own.st_mode)) return remove_folder_at(folder_fd, name, own);
  return ::unlinkat(folder_fd, name, 0) == 0 ? 0 : errno;
}

int remove_path(const std::string& path) {
  const auto name = last_component(path);
  if (!name) return EINVAL;
  const auto folder = open_folder(parent_of(path).empty() ? "." : parent_of(path));
  if (!folder) return folder.error();
  struct stat own {};
  if (::fstatat(folder->get(), name->c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return remove_entry_at(folder->get(), name->c_str(), own);
}

}  // namespace kelo::files
