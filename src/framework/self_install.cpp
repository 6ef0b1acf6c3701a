/*
 * Copies the package from its descriptor into a temporary file beside the target while hashing it,
 * then checks the signature against that hash. Only after that does the copy get its final mode,
 * reach the disk and take the target's name by rename. A failure before the rename leaves the
 * target as it was.
 */
#include "framework/self_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

#include "core/atomic_write.hpp"
#include "core/errors.hpp"
#include "core/unique_fd.hpp"

namespace kelo::fw {

namespace {

using Fd = core::UniqueFd;

// write may take fewer bytes than asked: if 40000 of 65536 go out, the loop carries on with the
// remaining 25536. A call interrupted by a signal is repeated.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the last OS error, so call it before any cleanup that could change errno.
std::string failed(const char* what) {
  return std::string(what) + ": " + core::last_os_error_text();
}

}  // namespace

std::expected<void, std::string> install_verified_package(int package_fd, const std::filesystem::path& target,
                                                          const MinisignPublicKey& key,
                                                          const MinisignSignature& signature) {
  // The executable keeps its mode; a target that does not exist yet gets the usual one of a program.
  struct stat target_stat {};
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100755
  // becomes 0755.
  const mode_t mode = ::stat(target.c_str(), &target_stat) == 0 ? (target_stat.st_mode & 07777) : 0755;
  const std::filesystem::path tmp = core::temp_sibling(target, "update.tmp");
  // A leftover from an interrupted run would make the O_EXCL open below fail; ENOENT is the usual
  // case.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(failed("cannot prepare the update"));
  Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return std::unexpected(failed("cannot prepare the update"));
  // The callers build `text` before this body runs, so closing and unlinking cannot alter the
  // error it reports.
  auto discard = [&](std::string text) -> std::expected<void, std::string> {
    out.reset();
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(text));
  };

  // The descriptor may stand anywhere, such as at the end after a download. One that cannot seek,
  // such as a pipe, fails here.
  if (::lseek(package_fd, 0, SEEK_SET) < 0) return discard(failed("cannot read the update"));
  Blake2b512Hasher hasher;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(package_fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return discard(failed("cannot read the update"));
    }
    if (n == 0) break;
    hasher.update(buf.data(), static_cast<std::size_t>(n));
    if (!write_all(out.get(), buf.data(), static_cast<std::size_t>(n)))
      return discard(failed("cannot write the update"));
  }
  if (auto ok = verify_minisign(key, signature, hasher.finish()); !ok) return discard(ok.error());

  // fchmod sets the exact mode, which the umask would have trimmed at open. The fsync comes before
  // the rename so that a crash cannot leave the program's name on incomplete data.
  if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0)
    return discard(failed("cannot write the update"));
  // Some file systems report a failed write only at close, so its result counts too.
  if (out.close() != 0) {
    ::unlink(tmp.c_str());
    return std::unexpected(failed("cannot write the update"));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const std::string text = failed("cannot replace the program");
    ::unlink(tmp.c_str());
    return std::unexpected(text);
  }
  // The rename itself must survive a crash too.
  if (Fd dir(::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      dir.get() >= 0)
    ::fsync(dir.get());
  // Success even if the folder could not be opened or synced: the program has already been
  // replaced.
  return {};
}

}  // namespace kelo::fw
