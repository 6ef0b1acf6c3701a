#include "files/dir_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace kelo::files {

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

DirReader::DirReader(DIR* dir) : dir_(dir), fd_(::dirfd(dir)) {
  struct statx sx {};
  if (::statx(fd_, "", AT_EMPTY_PATH, STATX_INO, &sx) == 0) {
    device_ = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    mount_root_ =
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  }
}

DirReader::DirReader(DirReader&& other) noexcept
    : dir_(other.dir_),
      fd_(other.fd_),
      device_(other.device_),
      mount_root_(other.mount_root_),
      current_(other.current_) {
  other.dir_ = nullptr;
  other.fd_ = -1;
}

DirReader::~DirReader() {
  if (dir_) ::closedir(dir_);
}

std::optional<DirReader> DirReader::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  return DirReader(dir);
}

std::optional<DirReader> DirReader::open_at(const DirReader& parent, const char* name) {
  const int fd = ::openat(parent.fd_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  return DirReader(dir);
}

const char* DirReader::next() {
  for (;;) {
    current_ = ::readdir(dir_);
    if (!current_) return nullptr;
    const char* n = current_->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    return n;
  }
}

EntryKind DirReader::kind_of_current() const {
  switch (current_->d_type) {
    case DT_DIR:
      return EntryKind::Folder;
    case DT_REG:
      return EntryKind::File;
    case DT_LNK:
      return EntryKind::Link;
    case DT_UNKNOWN: {
      struct stat st {};
      if (!own_status(current_->d_name, st)) return EntryKind::Other;
      return kind_of_mode(st.st_mode);
    }
    default:
      return EntryKind::Other;
  }
}

bool DirReader::own_status(const char* name, struct stat& st) const {
  return ::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace kelo::files
