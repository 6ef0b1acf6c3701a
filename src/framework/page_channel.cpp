/*
 * Turns a page's text frames into command calls or framework operations and decides which answers
 * go back to it. on_text passes a frame to take, or queues it while the page has no room. take
 * checks it, records a host id in pending_ and hands the call on with a Reply that carries both
 * ids. When the answer comes, admits removes the host id and schedules resume, which works through
 * the queue. This state has no lock and resume runs on the UI thread, so the other methods must be
 * called there too.
 */
#include "framework/page_channel.hpp"

#include <atomic>
#include <charconv>

#include "core/json.hpp"
#include "framework/app.hpp"
#include "framework/framework_ops.hpp"
#include "framework/runtime.hpp"

namespace kelo::fw {

namespace {

// Shared by all channels, which makes the ids unique across pages. It starts at 1 because admits
// reads 0 as a frame that answers no call.
std::atomic<std::uint64_t> g_next_host_id{1};

}  // namespace

std::string error_frame(std::uint64_t id, const std::string& text) {
  return "{\"id\":" + std::to_string(id) + ",\"err\":" + core::to_compact_json(core::Json(text)) + "}";
}

std::optional<std::uint64_t> leading_call_id(std::string_view frame) {
  if (frame.starts_with("\xEF\xBB\xBF")) frame.remove_prefix(3);
  auto skip_ws = [&] {
    while (!frame.empty() &&
           (frame.front() == ' ' || frame.front() == '\t' || frame.front() == '\n' || frame.front() == '\r'))
      frame.remove_prefix(1);
  };
  auto take = [&](std::string_view s) {
    skip_ws();
    if (!frame.starts_with(s)) return false;
    frame.remove_prefix(s.size());
    return true;
  };
  if (!take("{") || !take("\"id\"") || !take(":")) return std::nullopt;
  skip_ws();
  std::uint64_t id = 0;
  const auto [end, ec] = std::from_chars(frame.data(), frame.data() + frame.size(), id);
  // A negative number or one beyond 64 bits fails here and gives no id.
  if (ec != std::errc() || end == frame.data()) return std::nullopt;
  frame.remove_prefix(static_cast<std::size_t>(end - frame.data()));
  skip_ws();
  // The number must be complete: {"id":7,"cmd" gives 7, but {"id":7.5 stops at the point and is
  // refused rather than answered as call 7.
  if (frame.empty() || (frame.front() != ',' && frame.front() != '}')) return std::nullopt;
  return id;
}

PageChannel::PageChannel(App& app, std::string label, DispatchFn dispatch, SendFn send)
    : app_(app),
      label_(std::move(label)),
      dispatch_(std::move(dispatch)),
      send_(std::move(send)),
      gate_(std::make_shared<AnswerGate>()) {}

PageChannel::~PageChannel() {
  // Calls hold the gate through their Invocation, so it can outlive the channel and has to be told
  // that the page is gone.
  gate_->close();
}

void PageChannel::on_text(std::string_view text) {
  // A queue that is not empty holds a new frame back even when there is room again. Otherwise it
  // would overtake older frames whose resume has not run yet.
  if (!waiting_.empty() || full()) {
    waiting_.emplace_back(text);
    waiting_bytes_ += text.size();
    return;
  }
  take(text);
}

void PageChannel::set_answer_room(std::function<bool()> room) {
  answer_room_ = std::move(room);
  gate_->set_room(answer_room_);
}

void PageChannel::forget_calls() {
  gate_->close();
  gate_ = std::make_shared<AnswerGate>();
  gate_->set_room(answer_room_);
  // With the ids gone, admits refuses the old page's late answers, and the new page starts with
  // its full number of places.
  pending_.clear();
  waiting_.clear();
  waiting_bytes_ = 0;
}

void PageChannel::resume_soon() {
  if (resume_scheduled_ || waiting_.empty()) return;
  resume_scheduled_ = true;
  run_on_ui([self = std::weak_ptr<PageChannel*>(self_)] {
    // Not held while it runs: resume() must see the channel go if a command takes its window with it.
    PageChannel* channel = nullptr;
    if (auto held = self.lock()) channel = *held;
    if (channel) channel->resume();
  });
}

void PageChannel::resume() {
  // Cleared before the loop, so that an answer admitted while a frame is being taken can schedule
  // the next round. If the loop stops because the page is full, that is how the rest gets its
  // turn.
  resume_scheduled_ = false;
  const std::weak_ptr<PageChannel*> self(self_);
  while (!waiting_.empty() && !full()) {
    // Moved out of the queue first: the view given to take must stay valid even if the command
    // destroys the channel and its queue.
    const std::string text = std::move(waiting_.front());
    waiting_.pop_front();
    waiting_bytes_ -= text.size();
    take(text);
    // A command may close the window, and its page with it.
    if (self.expired()) return;
  }
}

void PageChannel::take(std::string_view text) {
  // The size is checked before the text is scanned, and the depth before it is parsed, so the
  // parser gets neither a huge nor a too deeply nested frame. Errors up to the host id go straight
  // through send_ and take no place in pending_.
  if (text.size() > kMaxFrameBytes) {
    if (auto id = leading_call_id(text))
      send_(error_frame(*id, "IPC frame of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                                 std::to_string(kMaxFrameBytes) + " bytes"));
    return;
  }
  if (core::json_nesting_depth(text) > core::kMaxJsonDepth) {
    if (auto id = leading_call_id(text))
      send_(error_frame(*id,
                        "IPC frame nested deeper than " + std::to_string(core::kMaxJsonDepth) + " levels"));
    return;
  }
  auto parsed = core::parse_json(text);
  if (!parsed) {
    // The call must not wait for ever on a frame the host cannot read.
    if (auto id = leading_call_id(text))
      send_(error_frame(*id, "IPC frame is not valid JSON: " + parsed.error()));
    return;
  }
  if (!parsed->is_object()) return;
  const core::Json& frame = *parsed;
  const auto id_it = frame.find("id");
  if (id_it == frame.end() || !id_it->is_number_unsigned()) return;
  const std::uint64_t page_id = id_it->get<std::uint64_t>();
  core::Json args = core::Json::object();
  if (auto a = frame.find("args"); a != frame.end()) args = *a;

  const auto cmd = frame.find("cmd");
  const auto op = frame.find("fw");
  const bool is_cmd = cmd != frame.end() && cmd->is_string();
  const bool is_op = op != frame.end() && op->is_string();
  // Equal means both names are present or neither is, and either way there is no single target to
  // run.
  if (is_cmd == is_op) {
    send_(error_frame(page_id, "IPC frame names neither one command nor one framework operation"));
    return;
  }
  const std::uint64_t host_id = g_next_host_id.fetch_add(1);
  // Recorded before the call is handed on, because it may be answered before the handler returns,
  // and admits would drop an answer whose id it does not know.
  pending_.insert(host_id);
  if (is_op) {
    const std::string name = op->get<std::string>();
    run_framework_op(app_, label_, name, args, Reply(&app_, label_, host_id, name, page_id));
    return;
  }
  Invocation inv;
  inv.app = &app_;
  inv.command = cmd->get<std::string>();
  inv.args = std::move(args);
  // The raw text lets a command see what the parsed value hides (a key given twice), however large the frame.
  inv.message_text = std::string(text);
  inv.label = label_;
  inv.reply = Reply(&app_, label_, host_id, inv.command, page_id);
  inv.gate = gate_;
  dispatch_(std::move(inv));
}

bool PageChannel::admits(const OutboxFrame& frame) {
  if (frame.answers_call == 0) return true;
  // erase returns 0 for a forgotten call or one already answered, so a second frame for the same
  // id is refused.
  if (pending_.erase(frame.answers_call) == 0) return false;
  resume_soon();
  return true;
}

}  // namespace kelo::fw
