#include "framework/transport/listener.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>

#include <algorithm>

#include "core/glib_texts.hpp"
#include "core/now_ms.hpp"
#include "framework/transport/socket_backlog.hpp"

namespace kelo::fw::transport {

namespace {

// A browser sends its request head at once; a connection silent for this long is not a page's.
constexpr std::int64_t kHeadDeadlineMs = 5000;
constexpr guint kDeadlineCheckMs = 1000;
// Accepts per wake of the loop, so that a burst of connections does not keep the pages waiting.
constexpr int kAcceptsPerWake = 64;
constexpr guint kFirstRetryMs = 50;
constexpr guint kLastRetryMs = 1000;

// The descriptors kept free for the pages: once a connection takes one of the last of them, the oldest
// connection that has not shown the token is closed. Below that a burst of connections costs nothing (a
// page's own first requests come in one), and the silent ones are closed at their deadline anyway.
int first_reserved_descriptor() {
  rlimit limit{};
  const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  const rlim_t reserve = std::clamp<rlim_t>(soft / 8, 16, 128);
  return static_cast<int>(std::min<rlim_t>(soft - std::min(soft, reserve), INT32_MAX));
}

std::string peer_key(GSocketAddress* address) {
  if (!address || !G_IS_INET_SOCKET_ADDRESS(address)) return {};
  auto* inet = G_INET_SOCKET_ADDRESS(address);
  const core::GCharPtr ip(g_inet_address_to_string(g_inet_socket_address_get_address(inet)));
  return std::string(ip.get()) + ":" + std::to_string(g_inet_socket_address_get_port(inet));
}

std::string peer_key(SoupServerMessage* msg) {
  return peer_key(soup_server_message_get_remote_address(msg));
}

}  // namespace

std::expected<std::unique_ptr<Listener>, std::string> Listener::open(SoupServer* server, int port) {
  std::unique_ptr<Listener> listener(new Listener);
  listener->server_ = server;
  core::GErrorPtr error;
  listener->socket_.reset(
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, core::out(error)));
  GSocket* socket = listener->socket_.get();
  if (!socket) return std::unexpected(core::glib_error_text(error));
  // Accepted from the loop until the queue is empty.
  g_socket_set_blocking(socket, FALSE);
  // libsoup's own backlog of 10 leaves a burst of connections unanswered.
  g_socket_set_listen_backlog(socket, listen_backlog());
  const core::GObjectPtr<GSocketAddress> address(
      g_inet_socket_address_new_from_string("127.0.0.1", static_cast<guint>(port)));
  if (!g_socket_bind(socket, address.get(), TRUE, core::out(error)) ||
      !g_socket_listen(socket, core::out(error)))
    return std::unexpected(core::glib_error_text(error));
  const core::GObjectPtr<GSocketAddress> local(g_socket_get_local_address(socket, core::out(error)));
  if (!local) return std::unexpected(core::glib_error_text(error));
  listener->port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local.get()));
  listener->first_reserved_ = first_reserved_descriptor();
  listener->arm();
  return listener;
}

Listener::~Listener() {
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  if (retry_source_ != 0) g_source_remove(retry_source_);
  if (deadline_source_ != 0) g_source_remove(deadline_source_);
  for (auto& [peer, conn] : connections_)
    g_object_weak_unref(G_OBJECT(conn.stream), stream_gone, this);
  if (socket_) g_socket_close(socket_.get(), nullptr);
}

void Listener::arm() {
  retry_source_ = 0;
  source_ = g_socket_create_source(socket_.get(), G_IO_IN, nullptr);
  g_source_set_callback(source_, G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer data) -> gboolean {
                          return static_cast<Listener*>(data)->accept_waiting() ? G_SOURCE_CONTINUE
                                                                                : G_SOURCE_REMOVE;
                        }),
                        this, nullptr);
  g_source_attach(source_, nullptr);
}

// False when an accept failed: the source goes, and the listener accepts again after a short wait.
bool Listener::accept_waiting() {
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    core::GErrorPtr error;
    GSocket* accepted = g_socket_accept(socket_.get(), nullptr, core::out(error));
    if (!accepted) {
      if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return true;
      // Out of descriptors or memory (EMFILE, ENFILE, ENOMEM, ENOBUFS) and whatever else: none of it ends
      // the listener, and waiting gives the process the time to close what it holds.
      if (retry_ms_ == 0)
        g_printerr("kelo: accepting a connection failed (%s); accepting again shortly\n",
                   core::glib_error_text(error).c_str());
      back_off();
      return false;
    }
    if (retry_ms_ != 0) {
      g_printerr("kelo: accepting connections again\n");
      retry_ms_ = 0;
    }
    take(accepted);
    g_object_unref(accepted);
  }
  return true;
}

void Listener::back_off() {
  g_source_unref(source_);
  source_ = nullptr;
  retry_ms_ = retry_ms_ == 0 ? kFirstRetryMs : std::min(retry_ms_ * 2, kLastRetryMs);
  retry_source_ = g_timeout_add(
      retry_ms_,
      +[](gpointer data) -> gboolean {
        static_cast<Listener*>(data)->arm();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Listener::take(GSocket* socket) {
  core::GErrorPtr error;
  const core::GObjectPtr<GSocketAddress> local(g_socket_get_local_address(socket, core::out(error)));
  const core::GObjectPtr<GSocketAddress> remote(g_socket_get_remote_address(socket, core::out(error)));
  const std::string peer = peer_key(remote.get());
  if (!local || peer.empty()) {
    g_socket_close(socket, nullptr);
    return;
  }
  // Small frames of a page must not wait for more to send.
  g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  auto [it, fresh] = connections_.try_emplace(peer);
  if (!fresh) {
    // The peer's port came round again before libsoup let the old connection go: only the new one counts.
    g_object_weak_unref(G_OBJECT(it->second.stream), stream_gone, this);
    if (!it->second.vouched) --unvouched_;
  }
  it->second = Connection{.socket = core::GObjectPtr<GSocket>(G_SOCKET(g_object_ref(socket))),
                          .stream = stream,
                          .accepted_ms = core::now_ms()};
  ++unvouched_;
  g_object_weak_ref(G_OBJECT(stream), stream_gone, this);
  // libsoup holds the stream from here; a connection it does not take is forgotten as it goes.
  soup_server_accept_iostream(server_, G_IO_STREAM(stream), local.get(), remote.get(), nullptr);
  g_object_unref(stream);
  // The kernel hands out the lowest free descriptor: one this high means that few are left.
  if (g_socket_get_fd(socket) >= first_reserved_ && unvouched_ > 1) close_unvouched(false);
  schedule_deadline_check();
}

// Closes the connections overdue with their request head, or (only_overdue false) the oldest one waiting.
// libsoup sees the end of the stream at its next read and lets the connection go.
void Listener::close_unvouched(bool only_overdue) {
  const std::int64_t now = core::now_ms();
  Connection* oldest = nullptr;
  for (auto& [peer, conn] : connections_) {
    if (conn.vouched) continue;
    if (!only_overdue) {
      if (!oldest || conn.accepted_ms < oldest->accepted_ms) oldest = &conn;
      continue;
    }
    // A head that came but waits for the loop is not overdue.
    if (now - conn.accepted_ms < kHeadDeadlineMs || g_socket_get_available_bytes(conn.socket.get()) > 0)
      continue;
    conn.vouched = true;  // no longer waited for
    --unvouched_;
    shut_down_socket(g_socket_get_fd(conn.socket.get()));
  }
  if (oldest) {
    oldest->vouched = true;
    --unvouched_;
    shut_down_socket(g_socket_get_fd(oldest->socket.get()));
  }
}

void Listener::schedule_deadline_check() {
  if (deadline_source_ != 0) return;
  deadline_source_ = g_timeout_add(
      kDeadlineCheckMs,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<Listener*>(data);
        self->close_unvouched(true);
        if (self->unvouched_ > 0) return G_SOURCE_CONTINUE;
        self->deadline_source_ = 0;
        return G_SOURCE_REMOVE;
      },
      this);
}

void Listener::stream_gone(gpointer data, GObject* gone) {
  static_cast<Listener*>(data)->forget(reinterpret_cast<GSocketConnection*>(gone));
}

void Listener::forget(GSocketConnection* stream) {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->second.stream != stream) continue;
    if (!it->second.vouched) --unvouched_;
    connections_.erase(it);
    return;
  }
}

GSocket* Listener::socket_of(SoupServerMessage* msg) const {
  const auto it = connections_.find(peer_key(msg));
  return it == connections_.end() ? nullptr : it->second.socket.get();
}

void Listener::vouch(SoupServerMessage* msg) {
  const auto it = connections_.find(peer_key(msg));
  if (it == connections_.end() || it->second.vouched) return;
  it->second.vouched = true;
  --unvouched_;
}

}  // namespace kelo::fw::transport
