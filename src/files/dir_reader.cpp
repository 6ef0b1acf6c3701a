/*
 * Reads a folder through one open descriptor, so later lookups by name stay in that folder even if
 * its path is renamed. Opening records the device and mount mark that stays_on compares; next then
 * moves to an entry, which kind_of_current classifies, asking own_status only when the listing
 * gives no type.
 */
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

DirReader::DirReader(core::DirStream stream) : stream_(std::move(stream)), fd_(stream_.fd()) {
  struct statx sx {};
  if (::statx(fd_, "", AT_EMPTY_PATH, STATX_INO, &sx) == 0) {
    // Major and minor share one number: 8 and 1 give (8 << 32) | 1 = 34359738369. If statx fails,
    // device_ stays 0.
    device_ = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    mount_root_ =
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  }
}

DirReader::DirReader(DirReader&& other) noexcept
    : stream_(std::move(other.stream_)),
      fd_(other.fd_),
      device_(other.device_),
      mount_root_(other.mount_root_),
      current_(other.current_) {
  other.fd_ = -1;
}

DirReader::~DirReader() = default;

std::expected<DirReader, int> DirReader::open(const std::string& path) {
  auto stream = core::DirStream::open(path);
  if (!stream) return std::unexpected(stream.error());
  return DirReader(std::move(*stream));
}

std::optional<DirReader> DirReader::open_at(const DirReader& parent, const char* name) {
  // With O_NOFOLLOW a link under the name fails to open; the errno is dropped, so every failure
  // looks alike to the caller.
  auto stream = core::DirStream::open_at(parent.fd_, name, O_NOFOLLOW);
  if (!stream) return std::nullopt;
  return DirReader(std::move(*stream));
}

const char* DirReader::next() {
  current_ = stream_.next();
  return current_ ? current_->d_name : nullptr;
}

// Needs a next() that returned a name, since current_ is dereferenced unchecked.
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
