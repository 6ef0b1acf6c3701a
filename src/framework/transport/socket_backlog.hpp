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

// The bytes one unmasked WebSocket message of payload bytes takes on the stream, head and all. The count of
// what was handed over must be the stream's own: a count that ran ahead by a few bytes a message would, over
// a long session, look like a page that never takes what it is sent.
constexpr std::uint64_t websocket_frame_bytes(std::uint64_t payload) {
  return payload + (payload < 126 ? 2 : payload < 65536 ? 4 : 10);
}

// The most connections a listening socket may hold before they are accepted: the kernel's own limit, which
// it would cut a larger number down to anyway.
int listen_backlog();

// Ends both directions of the connection at once, whatever is still queued for it: its owner sees the end
// of the stream at its next read and lets everything go.
void shut_down_socket(int fd);

}  // namespace kelo::fw::transport
