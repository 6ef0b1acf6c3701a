#pragma once
// Browser mode: an HTTP server on 127.0.0.1 that serves the embedded pages and local files to any Chromium,
// and carries each page's IPC over a WebSocket. Every request needs the run's token; the Host and Origin
// checks keep other sites and rebound host names out.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/ipc.hpp"
#include "framework/page_channel.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::fw::transport {

using fw::DispatchFn;
using fw::kMaxFrameBytes;

class LoopbackServer {
 public:
  // Listens on 127.0.0.1:port (0 = a free port) on the default main context.
  static std::expected<std::unique_ptr<LoopbackServer>, std::string> start(App& app, int port,
                                                                           DispatchFn dispatch);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const;
  // The main page's address, token included.
  std::string main_page_url() const;

  struct Impl;

 private:
  explicit LoopbackServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// 32 random bytes as 64 lower-case hex digits.
std::string new_token();
// Compares in time that depends only on the lengths, so that a guess learns nothing from timing.
bool tokens_equal(std::string_view a, std::string_view b);

using fw::leading_call_id;

}  // namespace kelo::fw::transport
