// UI-only window code checks its thread: called from another thread it names itself on stderr and aborts;
// a worker that hops to the UI thread first is let through.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "framework/runtime.hpp"
#include "framework/windows.hpp"
#include "framework/windows_virtual.hpp"

namespace kelo::fw {
namespace {

struct WindowCall {
  const char* name;
  const char* reported;  // what the abort message names
  std::function<void(Windows&, Window&)> call;
};

// One of each kind: an operation of the window, the registry's removal, the virtual backend's placement.
const WindowCall kCalls[] = {
    {"show", "fw::Window::show", [](Windows&, Window& w) { w.show(); }},
    {"set_maximized", "fw::Window::set_maximized", [](Windows&, Window& w) { w.set_maximized(true); }},
    {"remove", "fw::Windows::remove", [](Windows& all, Window& w) { all.remove(w.label()); }},
    {"set_outer_position", "fw::VirtualWindowBackend::set_outer_position",
     [](Windows&, Window& w) { w.backend()->set_outer_position(10, 20); }},
};

void call_from_worker(const WindowCall& c) {
  Windows windows;
  auto window = windows.create({.label = "main"});
  std::thread([&] { c.call(windows, *window); }).join();
}

TEST(UiThreadDeathTest, AWindowCallFromAWorkerAbortsNamingTheMethod) {
  // The child runs the test again from the start, so that the worker pools of this process are not forked.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(core::ui_thread_checks_enabled());
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(call_from_worker(c), std::string(c.reported) + ".*called off the UI thread");
  }
}

TEST(UiThread, AWorkerThatHopsToTheUiThreadIsLetThrough) {
  Windows windows;
  auto window = windows.create({.label = "main"});
  std::atomic<bool> done{false};
  std::thread worker([&] {
    EXPECT_FALSE(on_ui_thread());
    run_on_ui_and_wait([&] {
      window->show();
      window->backend()->set_outer_position(10, 20);
    });
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  worker.join();
  EXPECT_TRUE(window->state().visible);
  EXPECT_EQ(window->backend()->outer_position(), (std::pair{10, 20}));
}

}  // namespace
}  // namespace kelo::fw
