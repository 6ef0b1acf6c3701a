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

std::optional<std::string> ChangeChannel::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return slot_.has_value() || !sender_open_; });
  return std::exchange(slot_, std::nullopt);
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
