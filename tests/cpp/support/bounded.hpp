#pragma once
// Runs a call that must not block, and ends the test process when it does: a FIFO or /dev/zero put in the
// way of a reader makes a faulty reader wait (or read) for ever, and a test must fail in seconds, not hang.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace kelo::test {

// How many times longer a step may take in this build: a sanitizer makes every step several times slower, so
// a bound on a duration is checked by the plain build and only loosely under a sanitizer.
#ifdef KELO_SANITIZED
inline constexpr int kSlowdown = 5;
#else
inline constexpr int kSlowdown = 1;
#endif

template <typename Fn>
auto within(std::chrono::milliseconds limit, const std::string& what, Fn fn) -> decltype(fn()) {
  using Result = decltype(fn());
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
  auto done = task->get_future();
  // Detached: a call that blocks can be neither joined nor cancelled.
  std::thread([task] { (*task)(); }).detach();
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not end within %lld ms\n", what.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  return done.get();
}

}  // namespace kelo::test
