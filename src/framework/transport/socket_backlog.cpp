#include "framework/transport/socket_backlog.hpp"

// linux/tcp.h, not netinet/tcp.h: only the kernel's own record has tcpi_bytes_acked.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <fstream>

namespace kelo::fw::transport {

std::optional<std::uint64_t> tcp_bytes_acked(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  // An older kernel fills in less than the whole record.
  if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return std::nullopt;
  return info.tcpi_bytes_acked;
}

int listen_backlog() {
  int most = 0;
  std::ifstream("/proc/sys/net/core/somaxconn") >> most;
  return most > 0 ? most : SOMAXCONN;
}

void shut_down_socket(int fd) {
  ::shutdown(fd, SHUT_RDWR);
}

}  // namespace kelo::fw::transport
