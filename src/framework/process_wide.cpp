/*
 * Each accessor keeps its object behind a function-local static pointer: simultaneous first calls
 * still construct it once, and no destructor runs at exit.
 */
#include "framework/process_wide.hpp"

#include <algorithm>
#include <thread>

namespace kelo::fw {

ThreadPool& worker_pool() {
  // hardware_concurrency() may answer 0 when the count is unknown, so both numbers are at least 2.
  static auto* pool = new ThreadPool("kelo-worker", std::max(2u, std::thread::hardware_concurrency()),
                                     std::max(2u, std::thread::hardware_concurrency()), false);
  return *pool;
}

ThreadPool& blocking_pool() {
  static auto* pool = new ThreadPool("kelo-blocking", 0, 512, true);
  return *pool;
}

SequenceTable& sequences() {
  static auto* table = new SequenceTable;
  return *table;
}

UiTaskQueue& ui_task_queue() {
  static auto* queue = new UiTaskQueue;
  return *queue;
}

PageFileCache& page_file_cache() {
  static auto* cache = new PageFileCache;
  return *cache;
}

SettingsCopy& settings_copy() {
  static auto* copy = new SettingsCopy;
  return *copy;
}

}  // namespace kelo::fw
