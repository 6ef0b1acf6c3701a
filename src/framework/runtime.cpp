/*
 * Runs tasks on one of two thread pools or on the UI thread. A named sequence keeps its waiting
 * tasks and a running flag under one mutex: a spawn into an idle sequence posts a runner, which
 * runs one task unlocked and posts itself again while others wait. UI tasks are queued first and
 * then given a GLib idle source that takes one from the queue.
 */
#include "framework/runtime.hpp"

#include <pthread.h>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <glib.h>

#include "framework/process_wide.hpp"

namespace kelo::fw {

namespace {

// Creates the sequence on first use. Nothing here erases an entry and each Sequence sits behind a
// unique_ptr, so the reference stays valid for runners posted later, even as the table grows.
Sequence& sequence_named(std::string_view name) {
  SequenceTable& table = sequences();
  std::lock_guard lock(table.mutex);
  auto it = table.by_name.find(name);
  if (it == table.by_name.end())
    it = table.by_name.emplace(std::string(name), std::make_unique<Sequence>()).first;
  return *it->second;
}

// Needs a waiting task and `running` already true; that flag keeps a second runner from starting,
// so front() can be taken without a check.
void run_in_sequence(Sequence& sequence) {
  Task task;
  {
    std::lock_guard lock(sequence.mutex);
    task = std::move(sequence.waiting.front().task);
    sequence.waiting.pop_front();
  }
  // An exception that escaped would skip the part below and leave `running` true, so later tasks
  // would queue up with no runner.
  try {
    task();
  } catch (...) {
  }
  ThreadPool* next = nullptr;
  {
    std::lock_guard lock(sequence.mutex);
    // Checked and cleared under the lock that guards push_back; otherwise a task added in between
    // would see `running` still true and be left waiting.
    if (sequence.waiting.empty()) {
      sequence.running = false;
      return;
    }
    next = sequence.waiting.front().pool;
  }
  // Posted again rather than looped here, so that a long line does not keep one thread from other work, and
  // so that each task runs on the pool it was spawned for.
  next->post([&sequence] { run_in_sequence(sequence); });
}

void spawn_in_sequence_on(ThreadPool& pool, std::string_view sequence_name, Task task) {
  Sequence& sequence = sequence_named(sequence_name);
  {
    std::lock_guard lock(sequence.mutex);
    sequence.waiting.push_back({std::move(task), &pool});
    // The runner already posted or at work will reach this task.
    if (sequence.running) return;
    sequence.running = true;
  }
  pool.post([&sequence] { run_in_sequence(sequence); });
}

gboolean run_oldest_ui_task(gpointer) {
  UiTaskQueue& queue = ui_task_queue();
  Task task;
  {
    std::lock_guard lock(queue.mutex);
    if (queue.tasks.empty()) return G_SOURCE_REMOVE;
    task = std::move(queue.tasks.front());
    queue.tasks.pop_front();
  }
  // The lock is released by now, so a task may itself call run_on_ui.
  try {
    task();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void spawn(Task task) {
  worker_pool().post(std::move(task));
}
void spawn_blocking(Task task) {
  blocking_pool().post(std::move(task));
}

void spawn_in_sequence(std::string_view sequence_name, Task task) {
  spawn_in_sequence_on(worker_pool(), sequence_name, std::move(task));
}

void spawn_blocking_in_sequence(std::string_view sequence_name, Task task) {
  spawn_in_sequence_on(blocking_pool(), sequence_name, std::move(task));
}

void run_on_ui(Task task) {
  UiTaskQueue& queue = ui_task_queue();
  {
    std::lock_guard lock(queue.mutex);
    queue.tasks.push_back(std::move(task));
  }
  // One idle source per task: each runs the oldest task waiting, so tasks run in the order of their posts.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_oldest_ui_task, nullptr, nullptr);
}

void run_on_ui_and_wait(Task task) {
  // Here an exception from the task reaches the caller; from another thread it is swallowed.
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
    // Outside the try, so that a task that throws still wakes the waiting thread.
    done.set_value();
  });
  finished.wait();
}

void name_this_thread(const char* name) {
  char short_name[16];
  // strncpy writes no terminator when the name has 15 characters or more, hence the next line.
  std::strncpy(short_name, name, sizeof short_name - 1);
  short_name[sizeof short_name - 1] = '\0';
  pthread_setname_np(pthread_self(), short_name);
}

}  // namespace kelo::fw
