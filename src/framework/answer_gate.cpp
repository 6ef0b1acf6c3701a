#include "framework/answer_gate.hpp"

#include <glib.h>

#include <algorithm>

#include "core/now_ms.hpp"
#include "framework/runtime.hpp"

namespace kelo::fw {

namespace {

// Enough to keep a page's listings of small folders flowing; few enough that what they build stays small
// beside the bound of what a page may leave unread.
constexpr std::size_t kBuildingAtOnce = 2;
// A call still running after this is most likely waiting on a slow disk or a mount that does not answer, not
// building (a listing of millions of entries takes seconds): it gives its place up, so that it holds the
// page's other listings back no longer than this.
constexpr std::int64_t kSlowCallMs = 30000;

}  // namespace

bool AnswerGate::may_start() {
  // A call that turned out slow gives its place up.
  const std::int64_t now = core::now_ms();
  std::erase_if(running_,
                [now](const Running& call) { return !*call.holds || now - call.started_ms >= kSlowCallMs; });
  return !closed_ && running_.size() < kBuildingAtOnce && (!room_ || room_());
}

void AnswerGate::run(Start start) {
  if (closed_) return;
  held_.push_back(std::move(start));
  poke();
}

void AnswerGate::poke() {
  while (!held_.empty() && may_start()) {
    Start start = std::move(held_.front());
    held_.pop_front();
    auto holds = std::make_shared<bool>(true);
    running_.push_back({core::now_ms(), holds});
    // The work ends on a thread of the pools; its place is given back on the UI thread, once its answer
    // is in the window's outbox and counts as waiting.
    start([weak = weak_from_this(), holds] {
      run_on_ui([weak, holds] {
        *holds = false;
        if (auto gate = weak.lock()) gate->poke();
      });
    });
  }
  // Calls held back while every place is taken look again once the oldest call turns slow.
  if (held_.empty() || closed_ || running_.size() < kBuildingAtOnce || slow_check_ != 0) return;
  const std::int64_t wait = kSlowCallMs - (core::now_ms() - running_.front().started_ms);
  slow_check_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(wait, 1)),
      +[](gpointer data) -> gboolean {
        if (auto gate = static_cast<std::weak_ptr<AnswerGate>*>(data)->lock()) {
          gate->slow_check_ = 0;
          gate->poke();
        }
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<AnswerGate>(weak_from_this()),
      +[](gpointer data) { delete static_cast<std::weak_ptr<AnswerGate>*>(data); });
}

void AnswerGate::close() {
  closed_ = true;
  held_.clear();
}

AnswerGate::~AnswerGate() {
  if (slow_check_ != 0) g_source_remove(slow_check_);
}

}  // namespace kelo::fw
