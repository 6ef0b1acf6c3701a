#pragma once
// Commands that exist only for the end-to-end tests; the host's list offers them only when KELO_TEST_HOOKS=1.
#include "framework/ipc.hpp"

namespace kelo::host {

// test_emit {event, payload?, target?, count?}: null, once the event is emitted count times (once by
// default) to every window, or to target only.
fw::CommandResult cmd_test_emit(fw::Invocation& inv);
// test_window_state {label}: the kept state of a virtual window, or null.
fw::CommandResult cmd_test_window_state(fw::Invocation& inv);
// test_answer_later {ms, value?}: value, after ms milliseconds (at most ten seconds) on a worker.
fw::CommandResult cmd_test_answer_later(fw::Invocation& inv);
// test_print {line}: the line printed to standard output.
fw::CommandResult cmd_test_print(fw::Invocation& inv);

}  // namespace kelo::host
