#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <glib-unix.h>

#include "core/errors.hpp"
#include "platform/paths.hpp"

namespace kelo::platform {

namespace {

constexpr std::string_view kActivate = "activate\n";

// A peer that says nothing, or reads nothing, holds the UI thread no longer than this.
void limit_waits(int fd, int seconds) {
  const timeval limit{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// One line, its "\n" kept, up to max bytes; what came when the peer stopped or the wait ran out.
std::string read_line(int fd, std::size_t max) {
  std::string line;
  char c = 0;
  while (line.size() < max && ::recv(fd, &c, 1, 0) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

void send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string quoted(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

InstanceRefusal unusable(std::string cause) {
  return {.running = false, .cause = std::move(cause)};
}

InstanceRefusal os_failure(const std::string& what, const std::filesystem::path& path, int err) {
  return unusable("cannot " + what + " " + quoted(path) + ": " + core::os_error_text(err));
}

InstanceRefusal not_ours(const std::string& what, const std::filesystem::path& path, uid_t owner) {
  return unusable(what + " " + quoted(path) + " belongs to another user (uid " + std::to_string(owner) + ")");
}

// Makes dir (0700) when it is missing, then opens it without following a link and makes sure that it is the
// user's own and closed to others. what names it in the causes ("the runtime folder", ...).
std::expected<core::UniqueFd, InstanceRefusal> open_private_dir(const std::filesystem::path& dir,
                                                                const std::string& what) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(os_failure("create " + what, dir, errno));
  core::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int err = errno;
    struct stat st {};
    const bool seen = ::lstat(dir.c_str(), &st) == 0;
    if (seen && S_ISLNK(st.st_mode))
      return std::unexpected(unusable(what + " " + quoted(dir) + " is a link"));
    if (err == ENOTDIR) return std::unexpected(unusable(what + " " + quoted(dir) + " is not a folder"));
    // Another user's folder is most often closed to us: its owner is the cause, not the refused access.
    if (seen && st.st_uid != ::getuid()) return std::unexpected(not_ours(what, dir, st.st_uid));
    return std::unexpected(os_failure("open " + what, dir, err));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_failure("read " + what, dir, errno));
  if (st.st_uid != ::getuid()) return std::unexpected(not_ours(what, dir, st.st_uid));
  if ((st.st_mode & 077) != 0) ::fchmod(fd.get(), 0700);
  return fd;
}

std::filesystem::path socket_path() {
  return runtime_dir() / "instance.sock";
}

bool fill_address(sockaddr_un& addr, const std::filesystem::path& path) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

}  // namespace

std::expected<std::unique_ptr<SingleInstance>, InstanceRefusal> SingleInstance::acquire() {
  const RuntimeFolder folder = runtime_folder();
  if (!folder.private_parent.empty()) {
    auto parent = open_private_dir(folder.private_parent, "the runtime folder's parent");
    if (!parent) return std::unexpected(parent.error());
  } else {
    // $XDG_RUNTIME_DIR is the session's to make; a missing one is made the way a missing data folder is.
    std::error_code ec;
    std::filesystem::create_directories(folder.dir.parent_path(), ec);
  }
  auto dir = open_private_dir(folder.dir, "the runtime folder");
  if (!dir) return std::unexpected(dir.error());
  const auto lock_path = folder.dir / "instance.lock";
  // Non-blocking, so that a FIFO put in the lock's place is refused rather than waited on.
  core::UniqueFd fd(
      ::openat(dir->get(), "instance.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  const int open_errno = errno;
  dir->reset();
  if (!fd) {
    if (open_errno == ELOOP)
      return std::unexpected(unusable("the lock file " + quoted(lock_path) + " is a link"));
    if (open_errno == EISDIR)
      return std::unexpected(unusable("the lock file " + quoted(lock_path) + " is a folder"));
    return std::unexpected(os_failure("open the lock file", lock_path, open_errno));
  }
  auto refuse = [](InstanceRefusal refusal) { return std::unexpected(std::move(refusal)); };
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return refuse(os_failure("read the lock file", lock_path, errno));
  if (!S_ISREG(st.st_mode))
    return refuse(unusable("the lock file " + quoted(lock_path) + " is not a regular file"));
  if (st.st_uid != ::getuid()) return refuse(not_ours("the lock file", lock_path, st.st_uid));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return refuse({.running = true, .cause = {}});
    return refuse(os_failure("lock", lock_path, errno));
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(fd)));
}

namespace {

// A connection to the running instance's socket, or none.
core::UniqueFd connect_to_instance() {
  sockaddr_un addr{};
  if (!fill_address(addr, socket_path())) return {};
  core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  return fd;
}

}  // namespace

std::string SingleInstance::hand_over(bool want_address) {
  const auto fd = connect_to_instance();
  if (!fd) return {};
  limit_waits(fd.get(), 5);
  send_all(fd.get(), kActivate);
  if (!want_address) return {};
  std::string line = read_line(fd.get(), 4096);
  if (!line.ends_with('\n')) return {};
  line.pop_back();
  return line;
}

void SingleInstance::listen(Requests requests) {
  requests_ = std::move(requests);
  sockaddr_un addr{};
  const auto path = socket_path();
  if (!fill_address(addr, path)) return;
  // We hold the lock, so a socket file left there belongs to an instance that is gone.
  ::unlink(path.c_str());
  core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return;
  const mode_t old_mask = ::umask(077);
  const bool bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old_mask);
  if (!bound || ::listen(fd.get(), 8) != 0) return;
  listen_fd_ = std::move(fd);
  watch_id_ = g_unix_fd_add(
      listen_fd_.get(), G_IO_IN,
      [](gint listen_fd, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<SingleInstance*>(data);
        for (;;) {
          const core::UniqueFd client(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
          if (!client) break;
          // Only our own user can reach the socket (0700 folder); a peer of another uid is refused all the
          // same.
          ucred cred{};
          socklen_t len = sizeof cred;
          const bool same_user =
              ::getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
          if (!same_user) continue;
          limit_waits(client.get(), 1);
          const std::string request = read_line(client.get(), 64);
          if (request != kActivate) continue;
          if (self->requests_.activate) self->requests_.activate();
          // Told whether or not the peer waits for it; one that went away costs nothing.
          send_all(client.get(), (self->requests_.address ? self->requests_.address() : "") + "\n");
        }
        return G_SOURCE_CONTINUE;
      },
      this);
}

SingleInstance::~SingleInstance() {
  if (watch_id_) g_source_remove(watch_id_);
}

}  // namespace kelo::platform
