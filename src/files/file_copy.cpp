#include "files/file_copy.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "core/unique_fd.hpp"
#include "files/copy_journal.hpp"
#include "files/path_parts.hpp"

namespace kelo::files {

namespace {

using Fd = core::UniqueFd;

// Small enough that a cancel is seen within a fraction of a second, large enough that the calls cost
// nothing beside the bytes.
constexpr std::size_t kRangeChunk = 16u << 20;
constexpr std::size_t kBufferChunk = 1u << 20;
constexpr std::size_t kSmallBuffer = 64u << 10;
constexpr off_t kLookFirstBytes = 1 << 20;
// Room for the dot, the marker and the random part within a 255-byte name.
constexpr std::size_t kTempNameKeep = 200;

// Copies to the end of in; copied counts the bytes. `size` is what the source held when opened: a small file
// is read through a buffer of about its size.
int copy_bytes(int in, int out, off_t size, const std::function<bool()>& cancelled, off_t& copied) {
  bool use_range = true;
  // Left unfilled: zeroing a buffer of the largest chunk for every small file cost more than its bytes did.
  std::unique_ptr<char[]> buffer;
  std::size_t buffer_size = 0;
  copied = 0;
  for (;;) {
    if (cancelled && cancelled()) return ECANCELED;
    if (use_range) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kRangeChunk, 0);
      if (n > 0) {
        copied += n;
        continue;
      }
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM)
        return errno;
      use_range = false;
      buffer_size =
          std::clamp(static_cast<std::size_t>(std::max<off_t>(size, 0)) + 1, kSmallBuffer, kBufferChunk);
      buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
    }
    const ssize_t n = ::read(in, buffer.get(), buffer_size);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    copied += n;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.get() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
  }
}

std::string random_hex() {
  std::uint32_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<std::uint32_t>(::getpid()) ^ static_cast<std::uint32_t>(::clock());
  char text[9];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

// Creates the temporary sibling: hidden, so that a pane does not show a half-copied file, named after the
// target so that one left behind by a crash says what it was, and carrying the run's mark so that the next
// start can tell it from anything else (copy_journal.hpp).
Fd create_temp_sibling(const std::string& target, mode_t mode, const std::string& mark, std::string& temp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = temporary_sibling_name(target, mark);
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (out || errno != EEXIST) return out;
  }
  return Fd();
}

bool target_taken(const std::string& target) {
  struct stat existing {};
  return ::lstat(target.c_str(), &existing) == 0;
}

// Gives the complete file its name without replacing anything that appeared there meanwhile.
int rename_into_place(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link refuses an existing name just as well.
  if (::link(temp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The bytes and times of the open source written to out; 0, errno or kChangedWhileCopied. st is the
// source's status from before the first byte was read.
int fill(int in, int out, const struct stat& st, const std::function<bool()>& cancelled) {
  off_t copied = 0;
  if (const int err = copy_bytes(in, out, st.st_size, cancelled, copied)) return err;
  // A file truncated, grown or written to meanwhile: the bytes read are of no one moment of it. What was read
  // is not held to the size: a file of the kernel's own (/proc, /sys) reads more or less than it says it
  // holds.
  struct stat after {};
  if (::fstat(in, &after) != 0) return errno;
  if (after.st_size != st.st_size || !same_time(after.st_mtim, st.st_mtim)) return kChangedWhileCopied;
  const timespec times[2] = {st.st_atim, st.st_mtim};
  return ::futimens(out, times) != 0 ? errno : 0;
}

// A small file is written as a file without a name (O_TMPFILE) that is linked under its name once complete:
// the folder changes once instead of twice (creating and renaming a temporary cost more than the bytes of a
// small file, and workers in one folder wait for each other's changes), and a kill leaves nothing behind.
// Nothing when the file system cannot do that; the source is then read from its start again.
std::optional<int> copy_unnamed(int in, const struct stat& st, std::string& target,
                                const std::function<bool()>& cancelled, const NextName& next) {
  const std::string folder = parent_of(target);
  Fd out(::open(folder.empty() ? "." : folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, st.st_mode & 07777));
  if (!out) return std::nullopt;
  if (const int err = fill(in, out.get(), st, cancelled)) return err;
  char own[32];
  std::snprintf(own, sizeof own, "/proc/self/fd/%d", out.get());
  // Like the no-replace rename, a link never takes a name that is there by then.
  const int linked = make_under_free_name(target, next, [&](const std::string& name) {
    return ::linkat(AT_FDCWD, own, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 ? errno : 0;
  });
  if (linked) {
    if (linked == EEXIST) return EEXIST;
    if (::lseek(in, 0, SEEK_SET) != 0) return errno;
    return std::nullopt;
  }
  if (const int err = out.close()) {
    ::unlink(target.c_str());
    return err;
  }
  return 0;
}

}  // namespace

std::string copy_error_text(int err) {
  if (err == kChangedWhileCopied) return "File changed while it was copied";
  return core::os_error_text(err);
}

std::string temporary_sibling_name(const std::string& target, const std::string& mark) {
  const std::string name = last_component(target).value_or("");
  const std::string stem = name.substr(0, std::min(name.size(), kTempNameKeep));
  return join_path(parent_of(target), "." + stem + ".kelo-" + mark + random_hex() + ".part");
}

int copy_regular_file(const std::string& source, const std::string& target,
                      const std::function<bool()>& cancelled) {
  std::string made = target;
  return copy_file_under_free_name(source, made, cancelled, {});
}

int copy_file_under_free_name(const std::string& source, std::string& target,
                              const std::function<bool()>& cancelled, const NextName& next) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EOPNOTSUPP;
  // O_NONBLOCK so that an item swapped for a FIFO since the test cannot block the open; checked again below.
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (in.get() < 0) return errno;
  if (::fstat(in.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EOPNOTSUPP;
  // An existing target fails before the bytes of a large file are copied. A small file does without the
  // look: a name that is not there is looked up under its folder's lock, behind every file being created in
  // the folder by the other workers of a copy, and the copy costs less than that wait.
  const bool looked_first = st.st_size >= kLookFirstBytes;
  if (looked_first && make_under_free_name(target, next, [](const std::string& name) {
        return target_taken(name) ? EEXIST : 0;
      }))
    return EEXIST;
  if (!looked_first) {
    if (auto err = copy_unnamed(in.get(), st, target, cancelled, next)) {
      if (*err && target_taken(target)) return EEXIST;
      return *err;
    }
  }
  // A large file's temporary has a name: the bytes cost far more than the name, and a copy under way shows
  // where its room goes.
  std::string temp;
  const std::string folder = parent_of(target);
  const std::string mark = begin_temporary(folder.empty() ? "." : folder);
  Fd out = create_temp_sibling(target, st.st_mode & 07777, mark, temp);
  const bool created = out.get() >= 0;
  int err = created ? 0 : errno;
  if (!err) err = fill(in.get(), out.get(), st, cancelled);
  if (const int closed = created ? out.close() : 0; closed && !err) err = closed;
  if (!err)
    err = make_under_free_name(target, next,
                               [&](const std::string& name) { return rename_into_place(temp, name); });
  if (err && created) ::unlink(temp.c_str());
  end_temporary();
  // What the look would have answered: a target that is there is what the copy fails with.
  if (err && !looked_first && target_taken(target)) err = EEXIST;
  return err;
}

}  // namespace kelo::files
