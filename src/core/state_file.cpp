/*
 * Reads a whole regular file into memory up to a size limit, giving each failure as an errno value
 * with its text. Type, size and identity are taken from the open descriptor, so they describe the
 * same file that is read even if the path is replaced meanwhile.
 */
#include "core/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>

#include "core/errors.hpp"
#include "core/unique_fd.hpp"

namespace kelo::core {

namespace {

std::unexpected<StateReadError> failure(int err) {
  return std::unexpected(StateReadError{err, os_error_text(err)});
}

}  // namespace

bool StateReadError::missing() const {
  // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist either.
  return err == ENOENT || err == ENOTDIR;
}

std::expected<std::string, StateReadError> read_state_file(const std::filesystem::path& path,
                                                           std::size_t max_bytes, FileIdentity* identity) {
  // O_NONBLOCK: opening a FIFO for reading otherwise waits for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return failure(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure(errno);
  if (S_ISDIR(st.st_mode)) return failure(EISDIR);
  if (!S_ISREG(st.st_mode)) return failure(EINVAL);
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return failure(EFBIG);
  if (identity) *identity = FileIdentity::of(st);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    // The file can grow after fstat, so the limit is checked again before each append; exactly
    // max_bytes still passes.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) return failure(EFBIG);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace kelo::core
