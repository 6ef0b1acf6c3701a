#pragma once
// An open folder read entry by entry, with each entry's type taken from the listing itself, for the walks
// that must not stat every entry (search, folder sizes, smart queries, transfer totals).
#include <dirent.h>
#include <sys/stat.h>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/dir_stream.hpp"

namespace kelo::files {

enum class EntryKind { Folder, File, Link, Other };

class DirReader {
 public:
  // The folder a path leads to (links in it followed), or the errno that kept it from being opened.
  static std::expected<DirReader, int> open(const std::string& path);
  // A subfolder of an open folder, never through a link: a name swapped for a link since it was listed is
  // refused.
  static std::optional<DirReader> open_at(const DirReader& parent, const char* name);

  DirReader(DirReader&& other) noexcept;
  DirReader& operator=(DirReader&&) = delete;
  DirReader(const DirReader&) = delete;
  ~DirReader();

  int fd() const { return fd_; }
  std::uint64_t device() const { return device_; }
  // The kernel marks the folder as the root of a mount (bind mounts of the same device included).
  bool is_mount_root() const { return mount_root_; }
  // Walks stay on the file system they started on.
  bool stays_on(std::uint64_t root_device) const { return device_ == root_device && !mount_root_; }

  // The next entry's name, "." and ".." skipped; nullptr at the end or on a read error.
  const char* next();
  // The kind of the entry just returned: from the listing when it knows, else from its own status.
  EntryKind kind_of_current() const;
  // The own status of an entry of this folder (links not followed).
  bool own_status(const char* name, struct stat& st) const;

 private:
  explicit DirReader(core::DirStream stream);
  core::DirStream stream_;
  int fd_ = -1;
  std::uint64_t device_ = 0;
  bool mount_root_ = false;
  const dirent* current_ = nullptr;
};

EntryKind kind_of_mode(mode_t mode);

}  // namespace kelo::files
