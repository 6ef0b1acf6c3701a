#include "framework/work_share.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/runtime.hpp"

namespace kelo::fw {

namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable idle;
  const std::function<void()>* job = nullptr;  // null once the caller is done: late helpers do nothing
  std::size_t running = 0;
};

}  // namespace

std::size_t spare_workers() {
  return std::max(1u, std::thread::hardware_concurrency()) - 1;
}

void share_work(std::size_t helpers, const std::function<void()>& job) {
  auto shared = std::make_shared<Shared>();
  shared->job = &job;
  for (std::size_t i = 0; i < helpers; ++i) {
    spawn([shared] {
      // What the helper runs is taken under the lock that the caller clears it under: read again after the
      // lock, the pointer may already be null. The job itself stays alive while running is above zero.
      const std::function<void()>* taken = nullptr;
      {
        std::lock_guard lock(shared->mutex);
        if (!shared->job) return;
        taken = shared->job;
        ++shared->running;
      }
      try {
        (*taken)();
      } catch (...) {
        // The job's own records say what was done; a failing helper only does less of it.
      }
      std::lock_guard lock(shared->mutex);
      if (--shared->running == 0) shared->idle.notify_all();
    });
  }
  std::exception_ptr failure;
  try {
    job();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    // The helpers use the caller's records: none may still run when they go.
    std::unique_lock lock(shared->mutex);
    shared->job = nullptr;
    shared->idle.wait(lock, [&] { return shared->running == 0; });
  }
  if (failure) std::rethrow_exception(failure);
}

void parallel_for(std::size_t count, std::size_t chunk, const std::function<void(std::size_t i)>& body) {
  chunk = std::max<std::size_t>(chunk, 1);
  const std::size_t chunks = (count + chunk - 1) / chunk;
  if (chunks <= 1) {
    for (std::size_t i = 0; i < count; ++i)
      body(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  share_work(std::min(chunks - 1, spare_workers()), [&] {
    for (;;) {
      const std::size_t first = next.fetch_add(1) * chunk;
      if (first >= count) return;
      const std::size_t last = std::min(count, first + chunk);
      for (std::size_t i = first; i < last; ++i)
        body(i);
    }
  });
}

}  // namespace kelo::fw
