/*
 * Posted tasks queue up under one mutex, and detached threads take them from the front and run
 * them with the mutex released. The threads reach the pool through a bare pointer, so it must
 * outlive them.
 */
#include "framework/thread_pool.hpp"

#include <chrono>
#include <thread>

#include "framework/runtime.hpp"

namespace kelo::fw {

ThreadPool::ThreadPool(const char* name, std::size_t min_threads, std::size_t max_threads, bool grows)
    : name_(name), max_threads_(max_threads), grows_(grows) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < min_threads; ++i)
    start_thread_locked();
}

void ThreadPool::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // A notified thread counts as idle until it wakes, hence the comparison with the whole queue:
  // one idle thread and two queued tasks start another.
  if (grows_ && idle_ < queue_.size() && threads_ < max_threads_) start_thread_locked();
  cv_.notify_one();
}

void ThreadPool::start_thread_locked() {
  ++threads_;
  std::thread([this] { loop(); }).detach();
}

void ThreadPool::loop() {
  name_this_thread(name_);
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woke = grows_ ? cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !queue_.empty(); })
                             : (cv_.wait(lock, [&] { return !queue_.empty(); }), true);
    --idle_;
    // The predicate is checked once more at the timeout, so a thread ends only when the queue is
    // empty.
    if (!woke) {
      --threads_;
      return;
    }
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task that throws must not take the pool thread with it; command tasks answer their own failures.
    }
    // Destroys the captures while the mutex is free; a destructor that posts here would otherwise
    // deadlock.
    task = nullptr;
    lock.lock();
  }
}

}  // namespace kelo::fw
