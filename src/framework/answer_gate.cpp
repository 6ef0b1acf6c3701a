#include "framework/answer_gate.hpp"

#include "framework/runtime.hpp"

namespace kelo::fw {

namespace {

// Enough to keep a page's listings of small folders flowing; few enough that what they build stays small
// beside the bound of what a page may leave unread.
constexpr std::size_t kBuildingAtOnce = 2;

}  // namespace

bool AnswerGate::may_start() const {
  return !closed_ && running_ < kBuildingAtOnce && (!room_ || room_());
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
    ++running_;
    // The work ends on a thread of the pools; its place is given back on the UI thread, once its answer
    // is in the window's outbox and counts as waiting.
    start([weak = weak_from_this()] {
      run_on_ui([weak] {
        if (auto gate = weak.lock()) gate->finished();
      });
    });
  }
}

void AnswerGate::finished() {
  --running_;
  poke();
}

void AnswerGate::close() {
  closed_ = true;
  held_.clear();
}

}  // namespace kelo::fw
