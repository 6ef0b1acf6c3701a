#pragma once
// A channel with room for one text, from the folder watcher's callback to the thread that emits the change.
// The sender never waits: a text that finds the place taken is dropped. Each end closes the channel when it
// is dropped, so the receiver ends once the watcher (and with it the sender) is gone. The sender can also
// wake the receiver without a text, so that it looks again at when its next trailing event is due.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kelo::files {

struct Received {
  std::optional<std::string> text;
  bool closed = false;  // the sending side is closed and the place is empty
};

class ChangeChannel {
 public:
  bool try_send(std::string text);
  void poke();
  // Waits for a text; nothing once the sending side is closed and the place is empty.
  std::optional<std::string> receive();
  // Waits for a text, a poke, the closing of the sending side, or `deadline` (none: no deadline).
  Received receive_until(std::optional<std::chrono::steady_clock::time_point> deadline);
  void close_sending();
  void close_receiving();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<std::string> slot_;
  bool poked_ = false;
  bool sender_open_ = true;
  bool receiver_open_ = true;
};

class ChangeSender {
 public:
  explicit ChangeSender(std::shared_ptr<ChangeChannel> channel) : channel_(std::move(channel)) {}
  ~ChangeSender() { channel_->close_sending(); }
  ChangeSender(const ChangeSender&) = delete;
  ChangeSender& operator=(const ChangeSender&) = delete;
  bool try_send(std::string text) { return channel_->try_send(std::move(text)); }
  void poke() { channel_->poke(); }

 private:
  std::shared_ptr<ChangeChannel> channel_;
};

class ChangeReceiver {
 public:
  explicit ChangeReceiver(std::shared_ptr<ChangeChannel> channel) : channel_(std::move(channel)) {}
  ~ChangeReceiver() { channel_->close_receiving(); }
  ChangeReceiver(const ChangeReceiver&) = delete;
  ChangeReceiver& operator=(const ChangeReceiver&) = delete;
  std::optional<std::string> receive() { return channel_->receive(); }
  Received receive_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
    return channel_->receive_until(deadline);
  }

 private:
  std::shared_ptr<ChangeChannel> channel_;
};

std::pair<std::shared_ptr<ChangeSender>, std::unique_ptr<ChangeReceiver>> make_change_channel();

}  // namespace kelo::files
