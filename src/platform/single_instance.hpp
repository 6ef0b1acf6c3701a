#pragma once
// One Kelo per user session: an flock on a lock file in the runtime folder, and a Unix socket beside it
// through which a later start asks the running one to bring its main window up, and learns the address of
// its main page. Both descriptors are close-on-exec, so that programs Kelo launches never hold them.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/unique_fd.hpp"

namespace kelo::platform {

// Why a start cannot be the first instance.
struct InstanceRefusal {
  // Another instance of this user holds the lock: the start hands over to it.
  bool running = false;
  // Otherwise what is wrong with the runtime folder or its lock, in words for the user: nothing runs, and
  // the start cannot tell whether something could.
  std::string cause;
};

class SingleInstance {
 public:
  // Becomes the first instance, or answers why not. The runtime folder and the lock must be the user's own, a
  // real folder and a regular file, never a link: a lock that another user could hold or replace would let
  // two instances run, or keep Kelo from starting while nothing runs.
  static std::expected<std::unique_ptr<SingleInstance>, InstanceRefusal> acquire();

  // From a later start: asks the running instance to bring its main window up. Never fails to the caller.
  // With want_address it waits a few seconds at most for the answer, the address of the running instance's
  // main page (browser mode), and returns it; empty when it has none or did not answer. The address holds the
  // session's token: the socket answers only its own user.
  static std::string hand_over(bool want_address = false);

  struct Requests {
    std::function<void()> activate;
    std::function<std::string()> address;  // empty: none
  };
  // The first instance listens; each request runs on the UI thread.
  void listen(Requests requests);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  explicit SingleInstance(core::UniqueFd lock_fd) : lock_fd_(std::move(lock_fd)) {}
  // Members close in the reverse of this order: the socket first, the lock last.
  core::UniqueFd lock_fd_;
  core::UniqueFd listen_fd_;
  unsigned watch_id_ = 0;
  Requests requests_;
};

}  // namespace kelo::platform
