#pragma once
// Which thread is the UI thread, and the check that code documented as UI-only runs there.
//
// The UI thread is the thread that marked itself with set_ui_thread(): main() does so first thing, before
// the loop runs, and the test program from its own main thread, which then pumps the default main context
// itself. Before any thread is marked no thread is the UI thread.
//
// The check is on in the test program and whenever KELO_TEST_HOOKS=1; off, it costs one relaxed atomic load.
// A failed check names the method on stderr and aborts: a UI-only call from another thread is a fault that
// may work for a while and then corrupt GTK's state, so it must not go unnoticed in tests.

namespace kelo::core {

void set_ui_thread();
bool on_ui_thread();

// Turns the check on for the rest of the process, whatever the environment says.
void enable_ui_thread_checks();
bool ui_thread_checks_enabled();

[[noreturn]] void ui_thread_fault(const char* what);

inline void assert_ui_thread(const char* what) {
  if (ui_thread_checks_enabled() && !on_ui_thread()) ui_thread_fault(what);
}

}  // namespace kelo::core

// At the top of a UI-only function: the check, naming the function.
#define KELO_ASSERT_UI_THREAD() ::kelo::core::assert_ui_thread(__PRETTY_FUNCTION__)
