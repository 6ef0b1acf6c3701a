#pragma once
// The kernel's side of the loopback server's sockets.
//
// How much of what was written to a TCP socket its peer has not taken yet. libsoup queues WebSocket messages
// without limit and tells nobody how much waits, so the transport counts what it handed over and asks the
// kernel how much the peer acknowledged.
#include <cstdint>
#include <optional>

namespace kelo::fw::transport {

// The bytes of the connection's stream that the peer has acknowledged; none when the kernel cannot tell.
std::optional<std::uint64_t> tcp_bytes_acked(int fd);

// The most connections a listening socket may hold before they are accepted: the kernel's own limit, which
// it would cut a larger number down to anyway.
int listen_backlog();

// Ends both directions of the connection at once, whatever is still queued for it: its owner sees the end
// of the stream at its next read and lets everything go.
void shut_down_socket(int fd);

}  // namespace kelo::fw::transport
