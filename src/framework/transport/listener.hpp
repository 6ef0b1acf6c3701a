#pragma once
// The loopback server's listening socket, and its connections until they have shown the run's token.
//
// libsoup's own listener gives up for good on the first accept that fails: once the process ran out of
// descriptors no page could ever load again, though the descriptors came back. Here a failed accept only
// waits a little and accepts again. Connections that have not shown the token are what any local process can
// open without it, so they are held to little: each must send a request head with the token within a few
// seconds, and once the descriptors run low the oldest of them is closed for each one that comes, so that
// they cannot take the descriptors that the pages need.
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>

#include <libsoup/soup.h>

#include "core/glib_ptr.hpp"

namespace kelo::fw::transport {

class Listener {
 public:
  // Listens on 127.0.0.1:port (0 = a free port) and hands each connection to server.
  static std::expected<std::unique_ptr<Listener>, std::string> open(SoupServer* server, int port);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return port_; }
  // The TCP socket that a request came on; null when its connection is gone.
  GSocket* socket_of(SoupServerMessage* msg) const;
  // The request showed the token: its connection is a page's, held to neither the deadline nor the cap.
  void vouch(SoupServerMessage* msg);

 private:
  Listener() = default;

  struct Connection {
    core::GObjectPtr<GSocket> socket;
    GSocketConnection* stream = nullptr;  // libsoup's; watched, not held
    std::int64_t accepted_ms = 0;
    bool vouched = false;  // or let go: either way no longer waited for
  };

  static void stream_gone(gpointer data, GObject* gone);

  void arm();
  bool accept_waiting();
  void back_off();
  void take(GSocket* socket);
  void close_unvouched(bool only_overdue);
  void schedule_deadline_check();
  void forget(GSocketConnection* stream);

  SoupServer* server_ = nullptr;
  core::GObjectPtr<GSocket> socket_;
  int port_ = 0;
  GSource* source_ = nullptr;
  guint retry_source_ = 0;
  guint deadline_source_ = 0;
  guint retry_ms_ = 0;
  // By the peer's address, which tells a request's connection apart on the loopback.
  std::map<std::string, Connection> connections_;
  std::size_t unvouched_ = 0;
  int first_reserved_ = 0;
};

}  // namespace kelo::fw::transport
