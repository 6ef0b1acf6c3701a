/*
 * Sends commands to the host's dispatcher and keeps the frames that come back, filed by window
 * label. A call takes the next id, and its answer is found later by looking for that id among the
 * label's frames. Window sinks and the page channel both feed record(), and answers and events are
 * read from what it stored. Waiting means iterating GLib's default main context on the calling
 * thread until a condition holds or time runs out.
 */
#include "support/test_bridge.hpp"

#include <glib.h>

#include "framework/ipc.hpp"
#include "framework/page_channel.hpp"
#include "host/dispatcher.hpp"

namespace kelo::test {

TestBridge::TestBridge(std::vector<std::string> labels) : app_(std::make_unique<fw::App>()) {
  app_->args = {"kelo"};
  for (const auto& label : labels)
    add_window(label);
}

TestBridge::~TestBridge() {
  // Let tasks that are still answering reach a window that exists; then drop what is queued.
  pump_for(std::chrono::milliseconds(5));
}

void TestBridge::add_window(const std::string& label) {
  app_->windows().create({.label = label, .url = "index.html", .title = "Kelo"});
  capture(label);
}

// The sink holds a pointer to this bridge and a copy of the label, so the bridge must outlive the
// window's last frame. A label without a window is ignored.
void TestBridge::capture(const std::string& label) {
  auto window = app_->windows().get(label);
  if (!window) return;
  window->set_page_sink([this, label](const std::string& frame) { record(label, frame); });
}

// Both vectors grow together, so index i in texts_ is the raw text of frame i in frames_;
// answer_for relies on this.
void TestBridge::record(const std::string& label, const std::string& frame) {
  frames_[label].push_back(core::parse_json(frame).value());
  texts_[label].push_back(frame);
}

// Returns the id without running the loop. The same id and label go into the Reply, which is what
// lets answer_for match the answer to this call.
std::uint64_t TestBridge::invoke_async(const std::string& command, core::Json args,
                                       const std::string& label) {
  const std::uint64_t id = next_id_++;
  fw::Invocation inv;
  inv.app = app_.get();
  inv.command = command;
  inv.args = std::move(args);
  inv.label = label;
  inv.reply = fw::Reply(app_.get(), label, id, command);
  host::dispatch(std::move(inv));
  return id;
}

// Scans from the oldest frame and returns the first answer with this id. Events carry no id and
// are passed over; nullopt means no answer has been recorded yet.
std::optional<Answer> TestBridge::answer_for(std::uint64_t id, const std::string& label) {
  const auto& frames = frames_[label];
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& frame = frames[i];
    if (!frame.contains("id") || frame["id"].get<std::uint64_t>() != id) continue;
    if (frame.contains("ok")) return Answer{true, frame["ok"], texts_[label][i]};
    if (frame.contains("err")) return Answer{false, frame["err"], texts_[label][i]};
  }
  return std::nullopt;
}

Answer TestBridge::await_answer(std::uint64_t id, const std::string& label,
                                std::chrono::milliseconds timeout) {
  std::optional<Answer> answer;
  // The predicate stores what it finds, so the answer is still at hand once the loop stops.
  pump_until([&] { return (answer = answer_for(id, label)).has_value(); }, timeout);
  // Running out of time gives a failed Answer with this text and an empty frame, so a test sees ok
  // == false.
  if (!answer) return Answer{false, core::Json("test bridge: no answer within the time limit")};
  return *answer;
}

Answer TestBridge::invoke(const std::string& command, core::Json args, const std::string& label,
                          std::chrono::milliseconds timeout) {
  return await_answer(invoke_async(command, std::move(args), label), label, timeout);
}

// All calls are dispatched before the loop is pumped. They share one default time limit, and a
// call still unanswered then gets an error in its own place, so the result has count entries in
// sending order.
std::vector<Answer> TestBridge::invoke_unawaited(const std::string& command, int count,
                                                 const std::function<core::Json(int)>& args_of,
                                                 const std::string& label) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < count; ++i)
    ids.push_back(invoke_async(command, args_of(i), label));
  pump_until([&] {
    for (const auto id : ids)
      if (!answer_for(id, label)) return false;
    return true;
  });
  std::vector<Answer> answers;
  for (const auto id : ids)
    answers.push_back(answer_for(id, label).value_or(Answer{false, core::Json("test bridge: no answer")}));
  return answers;
}

// Marks the call as carrying bytes and leaves args null; otherwise it takes the same route as
// invoke_async.
Answer TestBridge::invoke_bytes(const std::string& command, const std::string& label) {
  const std::uint64_t id = next_id_++;
  fw::Invocation inv;
  inv.app = app_.get();
  inv.command = command;
  inv.args = nullptr;
  inv.bytes_payload = true;
  inv.label = label;
  inv.reply = fw::Reply(app_.get(), label, id, command);
  host::dispatch(std::move(inv));
  return await_answer(id, label);
}

// The command goes through the JSON writer so that quotes in it are escaped: id 7, command x and
// empty arguments give {"id":7,"cmd":"x","args":{}}. The channel is a local that lives until the
// wait is over.
Answer TestBridge::invoke_as_page(const std::string& command, const core::Json& args,
                                  const std::string& label, std::chrono::milliseconds timeout) {
  const std::uint64_t id = next_id_++;
  fw::PageChannel channel(
      *app_, label, [](fw::Invocation inv) { host::dispatch(std::move(inv)); },
      [this, label](std::string frame) { record(label, frame); });
  channel.on_text("{\"id\":" + std::to_string(id) + ",\"cmd\":" + core::to_compact_json(core::Json(command)) +
                  ",\"args\":" + core::to_compact_json(args) + "}");
  return await_answer(id, label, timeout);
}

std::vector<Event> TestBridge::events(const std::string& label) {
  std::vector<Event> out;
  for (const auto& frame : frames_[label]) {
    if (!frame.contains("event")) continue;
    out.push_back({frame["event"].get<std::string>(), frame.value("payload", core::Json()),
                   frame.value("target", std::string())});
  }
  return out;
}

// Tests pred before the clock, so a condition that already holds succeeds even with a zero
// timeout. The iteration does not block, which keeps the deadline checked; the 200 microsecond
// sleep avoids spinning when nothing was ready.
bool TestBridge::pump_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  GMainContext* ctx = g_main_context_default();
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(ctx, FALSE)) g_usleep(200);
  }
  return true;
}

// Here the predicate is the clock itself; the extra second keeps pump_until's own limit from
// ending the run first.
void TestBridge::pump_for(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  pump_until([&] { return std::chrono::steady_clock::now() > deadline; }, duration + std::chrono::seconds(1));
}

}  // namespace kelo::test
