#include "core/dir_stream.hpp"

#include <fcntl.h>

#include <cerrno>

namespace kelo::core {

std::expected<DirStream, int> DirStream::open(const std::string& path, int extra_flags) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags));
  if (!fd) return std::unexpected(errno);
  return adopt(std::move(fd));
}

std::expected<DirStream, int> DirStream::open_at(int dir_fd, const char* name, int extra_flags) {
  UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags));
  if (!fd) return std::unexpected(errno);
  return adopt(std::move(fd));
}

std::expected<DirStream, int> DirStream::adopt(UniqueFd fd) {
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return std::unexpected(errno);
  // From here the stream closes the descriptor.
  fd.release();
  return DirStream(dir);
}

const dirent* DirStream::next() {
  for (;;) {
    // readdir leaves errno alone at the end, so only a change tells a failed read apart.
    errno = 0;
    const dirent* entry = ::readdir(dir_.get());
    if (!entry) {
      error_ = errno;
      return nullptr;
    }
    const char* n = entry->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    return entry;
  }
}

}  // namespace kelo::core
