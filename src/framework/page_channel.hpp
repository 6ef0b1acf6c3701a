#pragma once
// One page's side of the IPC, whatever carries its text (a WebSocket in browser mode, the web view's script
// messages in the native host): reads its frames, routes command calls and framework operations, and lets
// through only the answers to its page's own calls. Each call gets a host-side id that is unique across
// pages, so a page that goes away mid-call is forgotten and its late answers never reach the page that
// follows it; the answer's text carries the page's id from the start.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "framework/answer_gate.hpp"
#include "framework/ipc.hpp"
#include "framework/windows.hpp"

namespace kelo::fw {

class App;

// Frames larger than this, or nested deeper than the JSON reader allows, are answered with an error.
inline constexpr std::size_t kMaxFrameBytes = std::size_t{64} << 20;
// Calls of one page whose answers have not left for it yet. Frames that come beyond this wait their turn
// unread, so that a page that sends calls faster than it takes the answers makes the host hold no more.
inline constexpr std::size_t kMaxCallsInFlight = 256;

using DispatchFn = std::function<void(Invocation inv)>;
using SendFn = std::function<void(std::string frame)>;

class PageChannel {
 public:
  PageChannel(App& app, std::string label, DispatchFn dispatch, SendFn send);

  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // A text frame from the page. A frame that is too large, too deep or not JSON is answered with an error
  // when its call id can still be read, and dropped otherwise. Escapes of unpaired surrogates read as
  // parse_json reads them: a name's bytes that are not UTF-8 come back as those bytes. While the page has its
  // fill of calls in flight (or hold says so) the frame waits, and the frames after it too, in order.
  void on_text(std::string_view text);
  // Whether a frame from the window's outbox goes to this page: an event always, an answer only to a call
  // of this page that is still waiting (and only once). An answer that goes frees its call's place.
  bool admits(const OutboxFrame& frame);
  // The page went away or loaded anew: calls still running, and frames still waiting, are forgotten.
  void forget_calls();

  // What the transport adds to the count of calls: true while the page's answers wait for it.
  void set_hold(std::function<bool()> hold) { hold_ = std::move(hold); }
  // Takes the frames that waited, in a later turn of the UI loop, as far as the page has room for them.
  void resume_soon();
  // The bytes of the page's frames that wait.
  std::size_t waiting_bytes() const { return waiting_bytes_; }
  // What the transport tells the gate where the page's calls with large answers wait: whether the page has
  // room for another, and that it took some of what waited.
  void set_answer_room(std::function<bool()> room);
  void poke_answer_gate() { gate_->poke(); }

  const std::string& label() const { return label_; }

 private:
  App& app_;
  std::string label_;
  DispatchFn dispatch_;
  SendFn send_;
  std::unordered_set<std::uint64_t> pending_;  // host ids of this page's calls still waiting
  std::function<bool()> hold_;
  std::function<bool()> answer_room_;
  // Made anew for each page the channel serves: the calls an old page left waiting there are dropped.
  std::shared_ptr<AnswerGate> gate_;
  std::deque<std::string> waiting_;  // frames not taken yet, oldest first
  std::size_t waiting_bytes_ = 0;
  bool resume_scheduled_ = false;
  // Lets a resume that was scheduled find out whether the channel is still there.
  std::shared_ptr<PageChannel*> self_ = std::make_shared<PageChannel*>(this);

  bool full() const { return pending_.size() >= kMaxCallsInFlight || (hold_ && hold_()); }
  void take(std::string_view text);
  void resume();
};

std::string error_frame(std::uint64_t id, const std::string& text);

// The call id at the very start of a frame ({"id":N,...}, after a byte-order mark if there is one), read
// without parsing the rest, so that a frame too large, too deep or not JSON at all can still be answered.
std::optional<std::uint64_t> leading_call_id(std::string_view frame);

}  // namespace kelo::fw
