/*
 * Passes text between threads through a single slot guarded by one mutex. Senders never wait for
 * room: try_send answers false while the slot is full or either end is closed. The receiver sleeps
 * until there is text, a poke, a closed sender or its deadline.
 */
#include "files/change_channel.hpp"

namespace kelo::files {

bool ChangeChannel::try_send(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (!receiver_open_ || !sender_open_ || slot_) return false;
    slot_ = std::move(text);
  }
  ready_.notify_one();
  return true;
}

void ChangeChannel::poke() {
  {
    std::lock_guard lock(mutex_);
    poked_ = true;
  }
  ready_.notify_one();
}

std::optional<std::string> ChangeChannel::receive() {
  for (;;) {
    // A poke alone yields neither text nor closed, so the wait starts again.
    Received got = receive_until(std::nullopt);
    if (got.text || got.closed) return std::move(got.text);
  }
}

Received ChangeChannel::receive_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return slot_.has_value() || poked_ || !sender_open_; };
  if (deadline)
    ready_.wait_until(lock, *deadline, ready);
  else
    ready_.wait(lock, ready);
  poked_ = false;
  Received got{std::exchange(slot_, std::nullopt), false};
  // Text still waiting when the sender closes is delivered first; closed is reported by the next
  // call.
  got.closed = !got.text && !sender_open_;
  return got;
}

void ChangeChannel::close_sending() {
  {
    std::lock_guard lock(mutex_);
    sender_open_ = false;
  }
  ready_.notify_all();
}

void ChangeChannel::close_receiving() {
  std::lock_guard lock(mutex_);
  receiver_open_ = false;
  slot_.reset();
}

std::pair<std::shared_ptr<ChangeSender>, std::unique_ptr<ChangeReceiver>> make_change_channel() {
  auto channel = std::make_shared<ChangeChannel>();
  return {std::make_shared<ChangeSender>(channel), std::make_unique<ChangeReceiver>(channel)};
}

}  // namespace kelo::files
