#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <glib-unix.h>

#include "platform/paths.hpp"

namespace kelo::platform {

namespace {

constexpr char kActivate[] = "activate\n";

bool make_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
  return true;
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

std::unique_ptr<SingleInstance> SingleInstance::acquire() {
  const auto dir = runtime_dir();
  if (!make_private_dir(dir)) return nullptr;
  const auto lock_path = dir / "instance.lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(fd));
}

void SingleInstance::hand_over() {
  sockaddr_un addr{};
  if (!fill_address(addr, socket_path())) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    [[maybe_unused]] ssize_t n = ::send(fd, kActivate, sizeof kActivate - 1, MSG_NOSIGNAL);
  }
  ::close(fd);
}

void SingleInstance::listen(std::function<void()> on_activate) {
  on_activate_ = std::move(on_activate);
  sockaddr_un addr{};
  const auto path = socket_path();
  if (!fill_address(addr, path)) return;
  // We hold the lock, so a socket file left there belongs to an instance that is gone.
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  const mode_t old_mask = ::umask(077);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old_mask);
  if (!bound || ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  listen_fd_ = fd;
  watch_id_ = g_unix_fd_add(
      fd, G_IO_IN,
      [](gint listen_fd, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<SingleInstance*>(data);
        for (;;) {
          const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (client < 0) break;
          // Only our own user can reach the socket (0700 folder); a peer of another uid is refused all the
          // same.
          ucred cred{};
          socklen_t len = sizeof cred;
          const bool same_user =
              ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
          ::close(client);
          if (same_user && self->on_activate_) self->on_activate_();
        }
        return G_SOURCE_CONTINUE;
      },
      this);
}

SingleInstance::~SingleInstance() {
  if (watch_id_) g_source_remove(watch_id_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace kelo::platform
