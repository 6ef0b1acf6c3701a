/*
 * Keeps the latest requested exit code and passes each request on to the handler.
 */
#include "framework/app.hpp"

namespace kelo::fw {

void App::request_exit(int code) {
  {
    std::lock_guard lock(exit_mutex_);
    exit_code_ = code;
  }
  // Runs after the lock is released, so the handler can call exit_code() without deadlocking.
  if (on_exit_requested) on_exit_requested(code);
}

std::optional<int> App::exit_code() const {
  std::lock_guard lock(exit_mutex_);
  return exit_code_;
}

}  // namespace kelo::fw
