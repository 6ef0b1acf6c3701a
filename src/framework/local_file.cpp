/*
 * Opens a path, then judges the open descriptor and reads the range header against the size found
 * there.
 */
#include "framework/local_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>

namespace kelo::fw {

std::expected<LocalFile, int> open_local_file(const std::string& path, std::string_view range_header) {
  LocalFile file;
  file.fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.fd) return std::unexpected(errno);
  struct stat st {};
  // Asked of the descriptor, not the path, so type and size belong to the file opened even if the
  // path is replaced meanwhile.
  if (::fstat(file.fd.get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  file.size = static_cast<std::uint64_t>(st.st_size);
  file.range = parse_range(range_header, file.size);
  return file;
}

}  // namespace kelo::fw
