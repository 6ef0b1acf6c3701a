#include "framework/transport/socket_backlog.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kelo::fw::transport {
namespace {

// The transport counts what it hands libsoup by this figure and compares it with what the page acknowledged;
// it must be what libsoup really writes, at each size where the frame head grows, or the difference piles up
// message by message until the page looks as if it had stopped reading.
TEST(SocketBacklogTest, FrameBytesAreWhatLibsoupWrites) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
  GSocket* socket = g_socket_new_from_fd(fds[0], nullptr);
  ASSERT_NE(socket, nullptr);
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  GUri* uri = g_uri_parse("ws://127.0.0.1/", G_URI_FLAGS_NONE, nullptr);
  SoupWebsocketConnection* ws = soup_websocket_connection_new(
      G_IO_STREAM(stream), uri, SOUP_WEBSOCKET_CONNECTION_SERVER, nullptr, nullptr, nullptr);

  std::uint64_t expected = 0;
  for (const std::size_t size : {0, 1, 125, 126, 127, 65535, 65536, 300000}) {
    const std::string text(size, 'x');
    soup_websocket_connection_send_text(ws, text.c_str());
    expected += websocket_frame_bytes(size);
  }
  std::uint64_t received = 0;
  char buffer[65536];
  for (int spins = 0; spins < 100000 && received < expected; ++spins) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    const ssize_t got = ::read(fds[1], buffer, sizeof buffer);
    if (got > 0) received += static_cast<std::uint64_t>(got);
    if (got < 0 && errno != EAGAIN) break;
  }
  // Nothing beyond the messages either.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  const ssize_t more = ::read(fds[1], buffer, sizeof buffer);
  if (more > 0) received += static_cast<std::uint64_t>(more);
  EXPECT_EQ(received, expected);

  g_object_unref(ws);
  g_uri_unref(uri);
  g_object_unref(stream);
  g_object_unref(socket);
  ::close(fds[1]);
}

}  // namespace
}  // namespace kelo::fw::transport
