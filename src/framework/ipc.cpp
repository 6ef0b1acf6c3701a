#include "framework/ipc.hpp"

#include <atomic>

#include "framework/app.hpp"

namespace kelo::fw {

struct Reply::State {
  App* app = nullptr;
  std::string label;
  std::uint64_t call_id = 0;
  std::string command;
  std::atomic<bool> answered{false};

  void send(std::string frame) {
    if (!app) return;
    if (auto window = app->windows().get(label)) window->post(std::move(frame));
  }

  bool claim() { return !answered.exchange(true); }

  ~State() {
    if (claim()) {
      send(std::string("{\"id\":") + std::to_string(call_id) + ",\"err\":" +
           core::to_compact_json(core::Json("command " + command + " ended without an answer")) + "}");
    }
  }
};

Reply::Reply(App* app, std::string label, std::uint64_t call_id, std::string command)
    : state_(std::make_shared<State>()) {
  state_->app = app;
  state_->label = std::move(label);
  state_->call_id = call_id;
  state_->command = std::move(command);
}

void Reply::ok(const core::OrderedJson& value) const {
  if (!state_ || !state_->claim()) return;
  state_->send("{\"id\":" + std::to_string(state_->call_id) + ",\"ok\":" + core::to_compact_json(value) +
               "}");
}

void Reply::err(const std::string& text) const {
  if (!state_ || !state_->claim()) return;
  state_->send("{\"id\":" + std::to_string(state_->call_id) +
               ",\"err\":" + core::to_compact_json(core::Json(text)) + "}");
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
