#include "framework/runtime.hpp"

#include <pthread.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <glib.h>

namespace kelo::fw {

namespace {

// A pool of detached threads. A fixed pool keeps its threads forever; a growing pool starts a thread whenever
// no idle one is waiting (up to the cap) and lets idle threads end after a while.
class ThreadPool {
 public:
  ThreadPool(const char* name, std::size_t min_threads, std::size_t max_threads, bool grows)
      : name_(name), max_threads_(max_threads), grows_(grows) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < min_threads; ++i)
      start_thread_locked();
  }

  void post(Task task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    if (grows_ && idle_ < queue_.size() && threads_ < max_threads_) start_thread_locked();
    cv_.notify_one();
  }

 private:
  void start_thread_locked() {
    ++threads_;
    std::thread([this] { loop(); }).detach();
  }

  void loop() {
    name_this_thread(name_);
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      const bool woke = grows_ ? cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !queue_.empty(); })
                               : (cv_.wait(lock, [&] { return !queue_.empty(); }), true);
      --idle_;
      if (!woke) {
        --threads_;
        return;
      }
      Task task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A task that throws must not take the pool thread with it; command tasks answer their own failures.
      }
      task = nullptr;
      lock.lock();
    }
  }

  const char* name_;
  std::size_t max_threads_;
  bool grows_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

// Pools live for the whole process and are never destroyed: detached threads may still use them at exit.
ThreadPool& workers() {
  static auto* pool = new ThreadPool("kelo-worker", std::max(2u, std::thread::hardware_concurrency()),
                                     std::max(2u, std::thread::hardware_concurrency()), false);
  return *pool;
}

ThreadPool& blocking() {
  static auto* pool = new ThreadPool("kelo-blocking", 0, 512, true);
  return *pool;
}

// A line of tasks of which at most one is on a worker at a time, started in the order they were spawned.
struct Sequence {
  std::mutex mutex;
  std::deque<Task> waiting;
  bool running = false;
};

// Never destroyed, like the pools: a worker may still be running a sequence's task at exit.
Sequence& sequence_named(std::string_view name) {
  static auto* mutex = new std::mutex;
  static auto* sequences = new std::map<std::string, std::unique_ptr<Sequence>, std::less<>>;
  std::lock_guard lock(*mutex);
  auto it = sequences->find(name);
  if (it == sequences->end()) it = sequences->emplace(std::string(name), std::make_unique<Sequence>()).first;
  return *it->second;
}

void run_in_sequence(Sequence& sequence) {
  Task task;
  {
    std::lock_guard lock(sequence.mutex);
    task = std::move(sequence.waiting.front());
    sequence.waiting.pop_front();
  }
  try {
    task();
  } catch (...) {
  }
  {
    std::lock_guard lock(sequence.mutex);
    if (sequence.waiting.empty()) {
      sequence.running = false;
      return;
    }
  }
  // Posted again rather than looped here, so that a long line does not keep one worker from other work.
  workers().post([&sequence] { run_in_sequence(sequence); });
}

gboolean run_idle_task(gpointer data) {
  auto* task = static_cast<Task*>(data);
  try {
    (*task)();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
  delete static_cast<Task*>(data);
}

}  // namespace

void spawn(Task task) {
  workers().post(std::move(task));
}
void spawn_blocking(Task task) {
  blocking().post(std::move(task));
}

void spawn_in_sequence(std::string_view sequence_name, Task task) {
  Sequence& sequence = sequence_named(sequence_name);
  {
    std::lock_guard lock(sequence.mutex);
    sequence.waiting.push_back(std::move(task));
    if (sequence.running) return;
    sequence.running = true;
  }
  workers().post([&sequence] { run_in_sequence(sequence); });
}

void run_on_ui(Task task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_idle_task, new Task(std::move(task)), delete_task);
}

void run_on_ui_and_wait(Task task) {
  if (on_ui_thread()) {
    task();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  run_on_ui([&] {
    try {
      task();
    } catch (...) {
    }
    done.set_value();
  });
  finished.wait();
}

void name_this_thread(const char* name) {
  char short_name[16];
  std::strncpy(short_name, name, sizeof short_name - 1);
  short_name[sizeof short_name - 1] = '\0';
  pthread_setname_np(pthread_self(), short_name);
}

}  // namespace kelo::fw
