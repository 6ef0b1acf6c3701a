/*
 * Starts a drag of files out of the program and answers the page when it ends. cmd_drag_out
 * filters the paths, admits one drag at a time through the dragging flag and gives the source a
 * callback that turns the outcome into the {started, effect} answer. drag_out_state chooses the
 * source on first use and keeps it in the app.
 */
#include "shell/drag_out.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "core/test_hooks.hpp"
#include "core/ui_thread.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/windows_native.hpp"

namespace kelo::shell {
namespace {

constexpr unsigned kCopyOrLink = platform::kDragCopy | platform::kDragLink;

// Answers the page even when the source lets its callback go without calling it, so that the page's drag
// never waits forever.
struct AnswerGuard {
  fw::Reply reply;
  AnswerGuard() = default;
  AnswerGuard(const AnswerGuard&) = delete;
  AnswerGuard& operator=(const AnswerGuard&) = delete;
  ~AnswerGuard() { reply.err("receiving on a closed channel"); }
};

}  // namespace

fw::CommandResult cmd_drag_out(fw::Invocation& inv) {
  KELO_ASSERT_UI_THREAD();
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  auto force_copy = args.opt<bool>("forceCopy");
  if (!args) return args.failure();

  // forceCopy takes away only the move; a link stays allowed.
  platform::DragRequest request{
      .owner = fw::native_window_of(*inv.app, inv.label),
      .paths = draggable_paths(paths),
      .allowed = force_copy.value_or(false) ? kCopyOrLink : kCopyOrLink | platform::kDragMove,
  };
  DragOutState& state = drag_out_state(*inv.app);
  // This must come before take_reply, while the returned value still reaches the page.
  if (request.paths.empty() || state.dragging) return drag_out_result_json(default_drag_result());

  // The callback holds a share of the guard, so the guard lives until the source drops the
  // callback, and its destructor answers then.
  auto guard = std::make_shared<AnswerGuard>();
  guard->reply = fw::take_reply(inv);
  // Set before start: a callback that ran inside start would otherwise have its false overwritten,
  // and later drags would be refused.
  state.dragging = true;
  const bool started = state.source->start(request, [&state, guard](platform::DragOutcome outcome) {
    state.dragging = false;
    guard->reply.ok(drag_out_result_json(drag_out_result(outcome)));
  });
  if (!started) {
    state.dragging = false;
    guard->reply.ok(drag_out_result_json(default_drag_result()));
  }
  return nullptr;
}

core::OrderedJson drag_out_result_json(const DragOutResult& result) {
  core::OrderedJson j = core::OrderedJson::object();
  j["started"] = result.started;
  j["effect"] = result.effect;
  return j;
}

DragOutResult default_drag_result() {
  return {};
}

// The order decides when several bits are set: copy and link together give "copy".
std::string effect_name(unsigned actions) {
  if (actions & platform::kDragMove) return "move";
  if (actions & platform::kDragCopy) return "copy";
  if (actions & platform::kDragLink) return "link";
  return "none";
}

DragOutResult drag_out_result(const platform::DragOutcome& outcome) {
  if (!outcome.started) return default_drag_result();
  return {.started = true, .effect = effect_name(outcome.actions)};
}

std::vector<std::string> draggable_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& path : paths) {
    struct stat st {};
    // lstat keeps a dangling symbolic link draggable; relative and vanished paths are dropped
    // silently.
    if (!path.empty() && path.front() == '/' && ::lstat(path.c_str(), &st) == 0) out.push_back(path);
  }
  return out;
}

DragOutState& drag_out_state(fw::App& app) {
  if (auto* state = app.try_state<DragOutState>()) return *state;
  auto state = std::make_shared<DragOutState>();
  const char* effect = std::getenv("KELO_TEST_DRAG_EFFECT");
  // The variable alone changes nothing: the scripted source also needs the test hooks enabled.
  if (core::test_hooks_enabled() && effect) {
    const char* log = std::getenv("KELO_TEST_DRAG_LOG");
    state->source = platform::make_scripted_drag_source(effect, log ? log : "");
  } else {
    state->source = platform::make_drag_source();
  }
  app.manage(state);
  return app.state<DragOutState>();
}

}  // namespace kelo::shell
