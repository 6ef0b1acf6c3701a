#pragma once
// The single door through which pages reach the program's commands.
#include "framework/command.hpp"
#include "framework/ipc.hpp"

namespace kelo::host {

// Routes one call by its whole name, byte for byte. Returns false, with the invocation released unanswered,
// when the name is no command of the program; the caller then answers with not_found_text().
bool invoke_handler(fw::Invocation inv);

// Starts one command in its class's place (UI thread now, or a runtime task) and answers when it ends.
void run_command(const fw::Command& command, fw::Invocation inv);

// Runs a body and answers through the invocation's reply; an exception escaping the body becomes a failure.
void run_and_answer(fw::CommandBody body, fw::Invocation& inv);

std::string not_found_text(std::string_view name);

// The bridge's entry: dispatches, and answers a name that is no command with the not-found text.
void dispatch(fw::Invocation inv);

}  // namespace kelo::host
