#pragma once
// drag_out: files of a page dragged on into other programs with the desktop's drag and drop. The command
// runs on the UI thread and answers when the drag has ended: {started, effect}.
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "framework/command.hpp"
#include "platform/drag_source.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::shell {

struct DragOutResult {
  bool started = false;
  std::string effect = "none";  // "move", "copy", "link" or "none"
};

core::OrderedJson drag_out_result_json(const DragOutResult& result);
DragOutResult default_drag_result();

// Move is named before copy before link when a target reports several.
std::string effect_name(unsigned actions);
DragOutResult drag_out_result(const platform::DragOutcome& outcome);

// What a drag can carry: the absolute paths that name an existing file or folder (a link counts as itself),
// in order; the others are left out without a word.
std::vector<std::string> draggable_paths(const std::vector<std::string>& paths);

// One drag at a time: a second request while the pointer is held by the first answers at once without one.
struct DragOutState {
  std::unique_ptr<platform::DragSource> source;
  bool dragging = false;
};

// The app's drag source: with the test hooks on and KELO_TEST_DRAG_EFFECT set, the scripted one (its log in
// KELO_TEST_DRAG_LOG), else GTK's when a display is open, else none.
DragOutState& drag_out_state(fw::App& app);

// Runs on the UI thread (its class, async via the UI thread, hands it there) and answers when the drag ends.
fw::CommandResult cmd_drag_out(fw::Invocation& inv);

}  // namespace kelo::shell
