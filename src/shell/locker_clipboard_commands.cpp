#include "shell/locker_clipboard_commands.hpp"

#include <exception>
#include <utility>

#include "framework/args.hpp"
#include "framework/runtime.hpp"
#include "shell/clipboard.hpp"
#include "shell/lockers.hpp"

namespace kelo::shell {
namespace {

// The page sees one synchronous call: its arguments are bound here, on the UI thread, and it is answered
// once. Only the work moves: waiting for programs to close takes seconds, during which every window would
// freeze, so it runs on the blocking pool and answers through the reply taken from the invocation.
fw::CommandResult close_path_lockers_command(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  auto force = args.req<bool>("force");
  if (!args) return args.failure();
  fw::Reply reply = fw::take_reply(inv);
  fw::spawn_blocking([reply, paths = std::move(paths), force] {
    try {
      auto result = close_path_lockers(paths, force, default_locker_policy());
      if (result) {
        reply.ok(core::OrderedJson(*result));
      } else {
        reply.err(result.error());
      }
    } catch (const std::exception& e) {
      reply.err(e.what());
    }
  });
  return core::OrderedJson(nullptr);
}

}  // namespace

fw::CommandList locker_clipboard_commands() {
  return {
      {"close_path_lockers", fw::CommandClass::Sync, close_path_lockers_command},
      {"clipboard_set_files", fw::CommandClass::Sync, clipboard_set_files},
      {"clipboard_get_files", fw::CommandClass::Sync, clipboard_get_files},
  };
}

}  // namespace kelo::shell
