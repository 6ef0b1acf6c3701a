#pragma once
// A program command as the dispatcher sees it: its name, where it runs, and its body. The body binds its own
// arguments (framework/args.hpp) and returns the answer or the error text; a body that answers later takes
// the reply with fw::take_reply and answers through it instead.
#include <string_view>
#include <vector>

#include "framework/ipc.hpp"

namespace kelo::fw {

enum class CommandClass {
  Inline,     // in the dispatcher, on the UI thread
  Sync,       // at once, on the UI thread
  Async,      // a task on a runtime worker
  AsyncPool,  // a task whose work runs on the blocking pool
  AsyncUi,    // a task whose work is handed to the UI thread
};

using CommandBody = CommandResult (*)(Invocation& inv);

struct Command {
  std::string_view name;
  CommandClass cls;
  CommandBody body;
  // Async commands that write one document share a sequence: their bodies run one at a time in the order the
  // calls arrived, so that patches a page sends without waiting are applied in the order it sent them.
  std::string_view sequence{};
  // Its answer may be very large (a folder's listing): a page's calls of it wait at the page's answer gate.
  bool large_answer = false;
};

using CommandList = std::vector<Command>;

}  // namespace kelo::fw
