#pragma once
// One Kelo per user session: an flock on a lock file in the runtime folder, and a Unix socket beside it
// through which a later start asks the running one to bring its main window up. Both descriptors are
// close-on-exec, so that programs Kelo launches never hold them.
#include <functional>
#include <memory>

namespace kelo::platform {

class SingleInstance {
 public:
  // Becomes the first instance, or answers null when another instance holds the lock (or the lock cannot be
  // made: that is not told apart, as the hand-over is harmless when nobody listens).
  static std::unique_ptr<SingleInstance> acquire();

  // From a later start: asks the running instance to bring its main window up. Never fails to the caller.
  static void hand_over();

  // The first instance listens; on_activate runs on the UI thread for every hand-over.
  void listen(std::function<void()> on_activate);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(int lock_fd) : lock_fd_(lock_fd) {}
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned watch_id_ = 0;
  std::function<void()> on_activate_;
};

}  // namespace kelo::platform
