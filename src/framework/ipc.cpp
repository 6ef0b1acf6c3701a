#include "framework/ipc.hpp"
#include "core/errors.hpp"

#include <atomic>

#include "core/json_writer.hpp"
#include "framework/answer_parts.hpp"
#include "framework/app.hpp"
#include "framework/memory_release.hpp"

namespace kelo::fw {

struct Reply::State {
  App* app = nullptr;
  std::string label;
  std::uint64_t call_id = 0;
  std::uint64_t page_id = 0;
  std::string command;
  std::atomic<bool> answered{false};

  // The frame is written once, with the page's own id, so that nothing on its way has to read it back.
  std::string frame_head(std::string_view kind) const {
    std::string frame = "{\"id\":";
    core::append_json_number(frame, page_id);
    frame.append(",\"").append(kind).append("\":");
    return frame;
  }

  void send(std::string frame, bool array_answer = false) {
    if (!app) return;
    OutboxFrame out{.text = std::move(frame), .answers_call = call_id};
    // A large answer leaves the allocator holding its peak once freed; it is handed back soon after.
    if (out.text.size() >= kLargeFrameBytes) release_freed_memory_soon();
    // Found here, on the thread that wrote the answer, so that a transport that sends it in parts does not
    // read the whole text again on the UI thread.
    if (array_answer) out.part_cuts = answer_cuts(out.text, kAnswerPartBytes, kAnswerFirstPartBytes);
    if (auto window = app->windows().get(label)) window->post(std::move(out));
  }

  bool claim() { return !answered.exchange(true); }

  void send_error(const std::string& text) {
    std::string frame = frame_head("err");
    core::append_json_string(frame, text);
    frame.push_back('}');
    send(std::move(frame));
  }

  ~State() {
    if (claim()) send_error("command " + command + " ended without an answer");
  }

  static constexpr std::size_t kLargeFrameBytes = std::size_t{1} << 20;
};

Reply::Reply(App* app, std::string label, std::uint64_t call_id, std::string command,
             std::optional<std::uint64_t> page_id)
    : state_(std::make_shared<State>()) {
  state_->app = app;
  state_->label = std::move(label);
  state_->call_id = call_id;
  state_->page_id = page_id.value_or(call_id);
  state_->command = std::move(command);
}

void Reply::ok(const core::OrderedJson& value) const {
  if (!state_ || !state_->claim()) return;
  std::string frame = state_->frame_head("ok");
  core::append_compact_json(frame, value);
  frame.push_back('}');
  state_->send(std::move(frame), true);
}

void Reply::ok_written(const std::function<void(std::string& out)>& write) const {
  if (!state_ || !state_->claim()) return;
  std::string frame = state_->frame_head("ok");
  try {
    write(frame);
  } catch (const std::exception& e) {
    // The answer is claimed already: the failure must still reach the page.
    state_->send_error(core::exception_text(e));
    return;
  }
  frame.push_back('}');
  state_->send(std::move(frame), true);
}

void Reply::err(const std::string& text) const {
  if (!state_ || !state_->claim()) return;
  state_->send_error(text);
}

void Reply::answer(const CommandResult& result) const {
  if (result) {
    ok(*result);
  } else {
    err(result.error());
  }
}

bool Reply::answered() const {
  return state_ && state_->answered.load();
}

}  // namespace kelo::fw
