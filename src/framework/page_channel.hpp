#pragma once
// One page's side of the IPC, whatever carries its text (a WebSocket in browser mode, the web view's script
// messages in the native host): reads its frames, routes command calls and framework operations, and lets
// through only the answers to its page's own calls. Each call gets a host-side id that is unique across
// pages, so a page that goes away mid-call is forgotten and its late answers never reach the page that
// follows it; the answer's text carries the page's id from the start.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "framework/ipc.hpp"
#include "framework/windows.hpp"

namespace kelo::fw {

class App;

// Frames larger than this, or nested deeper than the JSON reader allows, are answered with an error.
inline constexpr std::size_t kMaxFrameBytes = std::size_t{64} << 20;

using DispatchFn = std::function<void(Invocation inv)>;
using SendFn = std::function<void(std::string frame)>;

class PageChannel {
 public:
  PageChannel(App& app, std::string label, DispatchFn dispatch, SendFn send);

  // A text frame from the page. A frame that is too large, too deep or not JSON is answered with an error
  // when its call id can still be read, and dropped otherwise. Escapes of unpaired surrogates read as
  // parse_json reads them: a name's bytes that are not UTF-8 come back as those bytes.
  void on_text(std::string_view text);
  // Whether a frame from the window's outbox goes to this page: an event always, an answer only to a call
  // of this page that is still waiting (and only once).
  bool admits(const OutboxFrame& frame);
  // The page went away or loaded anew: calls still running are forgotten.
  void forget_calls() { pending_.clear(); }

  const std::string& label() const { return label_; }

 private:
  App& app_;
  std::string label_;
  DispatchFn dispatch_;
  SendFn send_;
  std::unordered_set<std::uint64_t> pending_;  // host ids of this page's calls still waiting
};

std::string error_frame(std::uint64_t id, const std::string& text);

// The call id at the very start of a frame ({"id":N,...}, after a byte-order mark if there is one), read
// without parsing the rest, so that a frame too large, too deep or not JSON at all can still be answered.
std::optional<std::uint64_t> leading_call_id(std::string_view frame);

}  // namespace kelo::fw
