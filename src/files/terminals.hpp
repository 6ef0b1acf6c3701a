#pragma once
// A terminal opened in a folder: the first one found of the Debian alternative, $TERMINAL and the common
// desktops' terminals. The folder reaches the terminal as its working folder and, where the terminal has an
// option for it, as one argument of its own; never inside a shell command.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/spawn.hpp"

namespace kelo::files {

struct TerminalLaunch {
  std::string program;  // the executable's path
  platform::Argv argv;
};

// The terminal to start for an absolute folder, searched on path_variable; terminal_variable is $TERMINAL.
std::optional<TerminalLaunch> choose_terminal(const std::string& folder, std::string_view path_variable,
                                              std::string_view terminal_variable);

std::expected<void, std::string> open_terminal(const std::string& path);

}  // namespace kelo::files
