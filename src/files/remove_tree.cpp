#include "files/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "core/dir_stream.hpp"
#include "core/unique_fd.hpp"
#include "files/path_parts.hpp"
#include "framework/work_share.hpp"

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

// Entries at least this many are removed by several threads: freeing a file's blocks, which on a disk that
// is told of every freed block is most of what its removal costs, happens after the folder's lock is let go,
// so removals in one folder overlap there.
constexpr std::size_t kUnlinkTogetherFrom = 64;
constexpr std::size_t kUnlinkPiece = 32;
constexpr std::size_t kUnlinkHelpers = 7;

// Removes the entries the listing says are no folder, as single items straight away: the link or file each
// is cannot take anything else with it. Their names are cleared; a folder swapped in since refuses (EISDIR)
// and keeps its name, to be looked at. Answers 0 or the errno of a failure, after which no more are begun.
int unlink_plain(int fd, std::vector<Listed>& listed) {
  std::vector<std::size_t> plain;
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (listed[i].type != DT_DIR && listed[i].type != DT_UNKNOWN) plain.push_back(i);
  std::atomic<int> failed{0};
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t from; failed.load(std::memory_order_relaxed) == 0 &&
                           (from = next.fetch_add(kUnlinkPiece)) < plain.size();) {
      for (std::size_t k = from; k < std::min(from + kUnlinkPiece, plain.size()); ++k) {
        std::string& name = listed[plain[k]].name;
        if (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT) {
          name.clear();
        } else if (errno != EISDIR) {
          int none = 0;
          failed.compare_exchange_strong(none, errno);
          return;
        }
      }
    }
  };
  const std::size_t helpers =
      plain.size() < kUnlinkTogetherFrom ? 0 : std::min(fw::spare_workers(), kUnlinkHelpers);
  fw::share_work(helpers, work);
  return failed.load();
}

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
    if (!err) err = unlink_plain(fd, listed);
    for (const auto& [inode, type, n] : listed) {
      if (err) break;
      if (n.empty()) continue;  // removed above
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
