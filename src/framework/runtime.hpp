#pragma once
// The async runtime: a fixed worker pool for command tasks, a growing blocking pool for blocking work, and
// the door back to the UI thread (the GLib default main context).
#include <functional>
#include <string_view>

#include "core/ui_thread.hpp"

namespace kelo::fw {

using Task = std::function<void()>;

// Marks the calling thread as the UI thread. main() calls it first; tests call it from their own main thread.
// UI-only code starts with KELO_ASSERT_UI_THREAD() (core/ui_thread.hpp), which lives below the framework so
// that the platform's GTK code can check too.
using core::on_ui_thread;
using core::set_ui_thread;

void spawn(Task task);           // a worker of the fixed pool (one per core)
void spawn_blocking(Task task);  // the blocking pool, which grows on demand up to its cap
// A worker of the fixed pool, after every task spawned earlier into the same named sequence has ended: tasks
// of one sequence run one at a time, in the order of these calls.
void spawn_in_sequence(std::string_view sequence, Task task);
// The same on the blocking pool, for blocking work that must keep the order of the calls that asked for it.
void spawn_blocking_in_sequence(std::string_view sequence, Task task);

// Posts to the UI thread as an idle source of the default main context. Safe from any thread.
void run_on_ui(Task task);
// Runs task on the UI thread and waits for it; runs it at once when already there (posting and waiting from
// the UI thread would deadlock).
void run_on_ui_and_wait(Task task);

// Names the calling thread for ps/gdb; Linux allows 15 characters, longer names are cut.
void name_this_thread(const char* name);

}  // namespace kelo::fw
