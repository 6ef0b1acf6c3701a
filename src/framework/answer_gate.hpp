#pragma once
// Holds back one page's calls that make large answers (listings of a folder, which may hold a million
// entries) while the page has not taken what it was sent, and lets only a few of them build at once. A call
// builds its whole answer before any of it can go, and the page keeps it until it reads; without this a page
// that asks for twenty large listings and stops reading makes the host build and keep all twenty.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace kelo::fw {

class AnswerGate : public std::enable_shared_from_this<AnswerGate> {
 public:
  ~AnswerGate();
  // What a held call runs once it may: it starts the work and calls done when the work has answered.
  using Start = std::function<void(std::function<void()> done)>;

  // All on the UI thread. Starts the call now when the page has room and few of its large calls run, else
  // once it has; a gate that was closed drops it.
  void run(Start start);
  // Whether the page has room for another large answer (the transport's figure); without one, it always has.
  void set_room(std::function<bool()> room) { room_ = std::move(room); }
  // The page took some of what waited: the calls held back start, in the order they came.
  void poke();
  // The page went: the calls held back are dropped, and no later one runs.
  void close();

 private:
  bool may_start();

  struct Running {
    std::int64_t started_ms = 0;
    std::shared_ptr<bool> holds;  // false once the call has answered
  };

  std::function<bool()> room_;
  std::deque<Start> held_;
  // Oldest first; a call that ended, or turned slow, no longer holds a place.
  std::deque<Running> running_;
  unsigned slow_check_ = 0;
  bool closed_ = false;
};

}  // namespace kelo::fw
