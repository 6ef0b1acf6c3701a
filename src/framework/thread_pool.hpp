#pragma once
// The runtime's pools of detached threads and its named sequences of tasks (framework/runtime.hpp is their
// door; the records themselves are process-wide, see framework/process_wide.hpp).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kelo::fw {

// A pool of detached threads. A fixed pool keeps its threads forever; a growing pool starts a thread whenever
// no idle one is waiting (up to the cap) and lets idle threads end after a while.
class ThreadPool {
 public:
  ThreadPool(const char* name, std::size_t min_threads, std::size_t max_threads, bool grows);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> task);

 private:
  void start_thread_locked();
  void loop();

  const char* name_;
  std::size_t max_threads_;
  bool grows_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

// A line of tasks of which at most one runs at a time, started in the order they were spawned, each on the
// pool it was spawned for.
struct Sequence {
  struct Waiting {
    std::function<void()> task;
    ThreadPool* pool;
  };
  std::mutex mutex;
  std::deque<Waiting> waiting;
  bool running = false;
};

// The sequences by name, made on first use; a sequence is never removed, so a reference to one stays good.
struct SequenceTable {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Sequence>, std::less<>> by_name;
};

}  // namespace kelo::fw
