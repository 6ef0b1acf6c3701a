/*
 * Takes a call from a page, finds its command by name and runs the body where the command's class
 * says. Inline and Sync bodies finish before dispatch returns; the other classes move the
 * invocation into shared ownership and queue it. The paths that run a body meet in run_and_answer,
 * which turns its result or an escaped exception into the reply. An unknown name starts nothing
 * and is answered by dispatch itself.
 */
#include "host/dispatcher.hpp"
#include "core/errors.hpp"

#include <memory>

#include "framework/answer_gate.hpp"
#include "framework/runtime.hpp"
#include "host/command_table.hpp"

namespace kelo::host {

void run_and_answer(fw::CommandBody body, fw::Invocation& inv) {
  try {
    // The body's returned failure and its value both go through answer(); the handlers below serve
    // only thrown exceptions.
    inv.reply.answer(body(inv));
  } catch (const std::exception& e) {
    inv.reply.err(core::exception_text(e));
  } catch (...) {
    inv.reply.err("command " + inv.command + " failed");
  }
}

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool invoke_handler(fw::Invocation inv) {
  const fw::Command* command = find_command(inv.command);
  if (!command) return false;
  run_command(*command, std::move(inv));
  return true;
}

void run_command(const fw::Command& command, fw::Invocation inv) {
  // Copied so that the queued lambdas do not depend on the command reference after this function
  // returns.
  const fw::CommandBody body = command.body;
  switch (command.cls) {
    case fw::CommandClass::Inline:
    case fw::CommandClass::Sync:
      run_and_answer(body, inv);
      break;
    case fw::CommandClass::Async: {
      // The shared pointer keeps the invocation alive until the task has run, and lets a lambda
      // whose captures are const still pass it on as modifiable.
      auto owned = std::make_shared<fw::Invocation>(std::move(inv));
      if (command.sequence.empty()) {
        fw::spawn([body, owned] { run_and_answer(body, *owned); });
      } else {
        fw::spawn_in_sequence(command.sequence, [body, owned] { run_and_answer(body, *owned); });
      }
      break;
    }
    case fw::CommandClass::AsyncPool: {
      auto owned = std::make_shared<fw::Invocation>(std::move(inv));
      // Tested before the sequence, so a command with a large answer and a gate goes through the
      // gate even if it names a sequence.
      if (command.large_answer && owned->gate) {
        // Held only as long as it waits at the gate: a call dropped there answers nothing anyone waits for.
        const std::shared_ptr<fw::AnswerGate> gate = owned->gate;
        owned->gate.reset();
        gate->run([body, owned](std::function<void()> done) {
          fw::spawn_blocking([body, owned, done = std::move(done)] {
            // Exceptions from the body are caught inside this call, so a failing command still
            // reaches done(), which comes only after the answer.
            run_and_answer(body, *owned);
            done();
          });
        });
      } else if (command.sequence.empty()) {
        fw::spawn([body, owned] { fw::spawn_blocking([body, owned] { run_and_answer(body, *owned); }); });
      } else {
        // Put in line here, in the order the calls arrived; a hop through a worker first could swap two.
        fw::spawn_blocking_in_sequence(command.sequence, [body, owned] { run_and_answer(body, *owned); });
      }
      break;
    }
    case fw::CommandClass::AsyncUi: {
      auto owned = std::make_shared<fw::Invocation>(std::move(inv));
      // Goes through a worker first even when the call is already on the UI thread, so the body
      // does not run inside dispatch.
      fw::spawn([body, owned] { fw::run_on_ui([body, owned] { run_and_answer(body, *owned); }); });
      break;
    }
  }
}

void dispatch(fw::Invocation inv) {
  // The reply and the name are copied before the move, because inv can no longer be relied on when
  // the not-found answer is needed.
  fw::Reply reply = inv.reply;
  const std::string name = inv.command;
  if (!invoke_handler(std::move(inv))) reply.err(not_found_text(name));
}

}  // namespace kelo::host
