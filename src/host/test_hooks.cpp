// Commands that exist only for the end-to-end tests, and only when KELO_TEST_HOOKS=1.
#include "host/test_hooks.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/events.hpp"

namespace kelo::host {

// Emits an event (count times, once by default) to every window, or to one when target names it; lets the
// tests observe event delivery without waiting for a subsystem that emits on its own.
fw::CommandResult cmd_test_emit(fw::Invocation& inv) {
  fw::Args args(inv);
  auto event = args.req<std::string>("event");
  auto target = args.opt<std::string>("target");
  auto count = args.opt<std::uint32_t>("count");
  if (!args) return args.failure();
  const core::OrderedJson payload =
      inv.args.is_object() && inv.args.contains("payload") ? core::OrderedJson(inv.args["payload"]) : nullptr;
  for (std::uint32_t i = 0; i < count.value_or(1); ++i) {
    if (target && !target->empty()) {
      fw::emit_to(*inv.app, *target, event, payload);
    } else {
      fw::emit(*inv.app, event, payload);
    }
  }
  return nullptr;
}

// The kept state of a virtual window, so that a test can see what the page's requests did to it.
fw::CommandResult cmd_test_window_state(fw::Invocation& inv) {
  fw::Args args(inv);
  auto label = args.req<std::string>("label");
  if (!args) return args.failure();
  auto window = inv.app->windows().get(label);
  if (!window) return nullptr;
  const fw::WindowState s = window->state();
  core::OrderedJson out = core::OrderedJson::object();
  out["label"] = s.label;
  out["visible"] = s.visible;
  out["minimized"] = s.minimized;
  out["maximized"] = s.maximized;
  out["focused"] = s.focused;
  out["width"] = s.width;
  out["height"] = s.height;
  return out;
}

// Answers value after ms milliseconds on a worker, so that a test can leave a call in flight.
fw::CommandResult cmd_test_answer_later(fw::Invocation& inv) {
  fw::Args args(inv);
  auto ms = args.req<std::uint32_t>("ms");
  if (!args) return args.failure();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint32_t>(ms, 10000)));
  return inv.args.is_object() && inv.args.contains("value") ? core::OrderedJson(inv.args["value"]) : nullptr;
}

// Prints one line to standard output, so that a test driving a native window can read what its page saw.
fw::CommandResult cmd_test_print(fw::Invocation& inv) {
  fw::Args args(inv);
  auto line = args.req<std::string>("line");
  if (!args) return args.failure();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return nullptr;
}

}  // namespace kelo::host
