/*
 * Keeps the marked thread's id and a three-state check switch in two atomics, which the inline
 * assertion consults before it aborts a misplaced call.
 */
#include "core/ui_thread.hpp"

#include <pthread.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/test_hooks.hpp"

namespace kelo::core {

namespace {

// A default-constructed id belongs to no running thread, so on_ui_thread() answers false
// everywhere until one is stored.
std::atomic<std::thread::id> g_ui_thread{};

// -1 until the environment has been read (once); then 0 or 1.
std::atomic<int> g_checks{-1};

}  // namespace

void set_ui_thread() {
  g_ui_thread.store(std::this_thread::get_id());
}

bool on_ui_thread() {
  return g_ui_thread.load() == std::this_thread::get_id();
}

void enable_ui_thread_checks() {
  g_checks.store(1, std::memory_order_relaxed);
}

bool ui_thread_checks_enabled() {
  int checks = g_checks.load(std::memory_order_relaxed);
  if (checks < 0) {
    int unread = -1;
    // The exchange succeeds only from -1, so a concurrent enable_ui_thread_checks() keeps its 1;
    // the reload picks up whichever value won.
    g_checks.compare_exchange_strong(unread, test_hooks_enabled() ? 1 : 0, std::memory_order_relaxed);
    checks = g_checks.load(std::memory_order_relaxed);
  }
  return checks == 1;
}

void ui_thread_fault(const char* what) {
  char name[16] = "?";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::fprintf(stderr, "kelo: %s called off the UI thread (on thread \"%s\")\n", what, name);
  std::fflush(stderr);
  std::abort();
}

}  // namespace kelo::core
