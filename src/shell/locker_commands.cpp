#include "shell/locker_commands.hpp"
#include "core/errors.hpp"

#include <exception>
#include <utility>

#include "files/lockers.hpp"
#include "framework/args.hpp"
#include "framework/runtime.hpp"

namespace kelo::shell {

// The page sees one synchronous call: its arguments are bound here, on the UI thread, and it is answered
// once. Only the work moves: waiting for programs to close takes seconds, during which every window would
// freeze, so it runs on the blocking pool and answers through the reply taken from the invocation.
fw::CommandResult cmd_close_path_lockers(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  auto force = args.req<bool>("force");
  if (!args) return args.failure();
  fw::Reply reply = fw::take_reply(inv);
  fw::spawn_blocking([reply, paths = std::move(paths), force] {
    try {
      auto result = files::close_path_lockers(paths, force, files::default_locker_policy());
      if (result) {
        reply.ok(core::OrderedJson(*result));
      } else {
        reply.err(result.error());
      }
    } catch (const std::exception& e) {
      reply.err(core::exception_text(e));
    }
  });
  return core::OrderedJson(nullptr);
}

}  // namespace kelo::shell
