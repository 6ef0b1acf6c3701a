#pragma once
// An open folder read entry by entry. The stream owns its descriptor from the first call on, so no path out
// of a caller (an early return, a push_back that throws) leaves a folder open, and every failure keeps its
// errno so the caller can say why.
#include <dirent.h>

#include <expected>
#include <string>

#include "core/c_ptr.hpp"
#include "core/unique_fd.hpp"

namespace kelo::core {

class DirStream {
 public:
  // A folder by path, or by name under an open folder; extra_flags adds to O_RDONLY | O_DIRECTORY | O_CLOEXEC
  // (O_NOFOLLOW for a walk that must not pass through a link).
  static std::expected<DirStream, int> open(const std::string& path, int extra_flags = 0);
  static std::expected<DirStream, int> open_at(int dir_fd, const char* name, int extra_flags = 0);
  // A descriptor already open on a folder; it is closed here when the stream cannot be made.
  static std::expected<DirStream, int> adopt(UniqueFd fd);

  int fd() const { return ::dirfd(dir_.get()); }
  // The next entry, "." and ".." skipped; nullptr at the end or on a failed read (error() tells which).
  const dirent* next();
  // The errno of the read that ended the listing early; 0 when it reached the end.
  int error() const { return error_; }

 private:
  explicit DirStream(DIR* dir) : dir_(dir) {}
  CPtr<DIR, ::closedir> dir_;
  int error_ = 0;
};

}  // namespace kelo::core
