#pragma once
// One command call from a page: what it carries and the handle through which it is answered exactly once.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/json.hpp"

namespace kelo::fw {

class App;
class AnswerGate;

// A command's outcome: the answer (records keep their key order) or the error text the page's promise rejects
// with.
using CommandResult = std::expected<core::OrderedJson, std::string>;

// Answers one call. Copies share one answer: the first ok()/err() wins, later ones are ignored. When the last
// copy goes without an answer the call is answered with a failure, so that a page never waits forever.
class Reply {
 public:
  Reply() = default;
  // call_id is the host's own id of the call, which the window's outbox entry names; page_id is the id the
  // page gave it, which the answer's text carries (the same when the call did not come from a page).
  Reply(App* app, std::string label, std::uint64_t call_id, std::string command,
        std::optional<std::uint64_t> page_id = std::nullopt);

  void ok(const core::OrderedJson& value) const;
  // An answer whose compact JSON text write appends straight into the frame, for answers too large to be
  // built as a JSON value first. write runs only when this is the first answer.
  void ok_written(const std::function<void(std::string& out)>& write) const;
  void err(const std::string& text) const;
  void answer(const CommandResult& result) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Invocation {
  App* app = nullptr;
  std::string command;
  core::Json args = core::Json::object();  // the JSON value the page sent
  // The call's JSON text as received ({"id", "cmd", "args"}), when it came as text; empty otherwise. Parsing
  // keeps only the last of two equal keys, so a reader that must refuse duplicates looks here.
  std::string message_text;
  bool bytes_payload = false;  // the call carried a raw byte body instead of JSON
  std::string label;           // the calling window's label, assigned by the host
  Reply reply;
  // The calling page's, where calls with large answers wait their turn; none for a call from no page.
  std::shared_ptr<AnswerGate> gate;
};

// For a command that answers later (a clipboard request that GTK answers in a callback, waits handed to the
// blocking pool): takes the reply out of the invocation, so that what the body returns is not sent. The
// taker must answer, and does so exactly once through the reply.
inline Reply take_reply(Invocation& inv) {
  return std::exchange(inv.reply, Reply{});
}

// Answers the call with text that write appends (see Reply::ok_written); what the body returns after this
// is not sent.
inline CommandResult answer_written(Invocation& inv, const std::function<void(std::string& out)>& write) {
  take_reply(inv).ok_written(write);
  return nullptr;
}

}  // namespace kelo::fw
