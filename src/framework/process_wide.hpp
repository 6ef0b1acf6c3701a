#pragma once
// The framework's records that live as long as the process instead of in the App, and why each one must.
// Each is made on first use and never destroyed: the process ends with _exit while detached threads may still
// run, and these must still be there for them. Only the framework's own modules include this file.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/file_identity.hpp"
#include "core/json.hpp"
#include "framework/thread_pool.hpp"

namespace kelo::fw {

// The worker pool (one thread per core) and the blocking pool. Their threads are detached and keep running
// until the process ends, a task may still be on one while the process exits, and spawn() and run_on_ui()
// take no App: every App of the process (tests make one after another) posts into the same pools.
ThreadPool& worker_pool();
ThreadPool& blocking_pool();

// The named sequences. A sequence hands itself from worker to worker by reference, so it must outlive any
// task that is still running on a worker at exit.
SequenceTable& sequences();

// Tasks posted to the UI thread, in the order they were posted. Any thread posts (run_on_ui takes no App), a
// task may be posted while the process exits, and each idle source the posts add runs the oldest one. The
// queue's own lock is what hands a task from its poster to the UI thread, so the hand-off is one that the
// thread sanitizer sees, not only the main context's internal lock.
struct UiTaskQueue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};
UiTaskQueue& ui_task_queue();

// The front end's files as decompressed on first request. Their bytes are lent to the web view's memory
// streams without a reference, so they must outlive every web view; and they are the program's own files,
// the same for every App.
struct PageFileCache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files;
};
PageFileCache& page_file_cache();

// The settings document as last read or written: the copy of one file in the data folder, which is the same
// for everything in the process. Its readers are plain functions that take no App (fw::load_settings,
// fw::desktop_takeover_enabled), called by start-up, the desktop layer and the settings commands alike.
struct SettingsCopy {
  // Held across the read, merge and write of an update, so that overlapping updates apply one after the
  // other.
  std::mutex writes;
  // Guards the members below; never held while the file is read or written.
  std::mutex mutex;
  std::filesystem::path path;
  core::FileIdentity identity;
  bool settled = false;  // the identity was settled when it was taken (core::identity_settled)
  std::shared_ptr<const core::Json> document;
  std::shared_ptr<const std::string> broken;  // the file's text, when it did not parse as the document
};
SettingsCopy& settings_copy();

}  // namespace kelo::fw
