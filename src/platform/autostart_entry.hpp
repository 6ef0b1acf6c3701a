#pragma once
// The XDG autostart entry that starts Kelo at login: $XDG_CONFIG_HOME/autostart/Kelo.desktop.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelo::platform {

std::filesystem::path autostart_entry_path();

// The entry's text: Type, Name and an Exec line that starts program with the given switch. The program is
// quoted and escaped by the desktop entry rules, so that any path comes back unchanged.
std::string autostart_entry_text(std::string_view program, std::string_view launch_switch);

// The Exec value of the entry with the key file's string escapes undone (its quoting is left in place);
// nothing when the entry is missing, unreadable, has no Exec key or is hidden (Hidden=true).
std::optional<std::string> read_autostart_exec();

// The text of one Exec argument as the program receives it: inside quotes the backslash escapes are undone;
// in both forms "%%" stands for "%".
std::string exec_argument_text(std::string_view raw, bool quoted);

enum class AutostartStage { Folder, Write, Remove };
struct AutostartError {
  AutostartStage stage;
  int err;  // errno
};

// Creates the autostart folder when missing and writes the entry atomically.
std::expected<void, AutostartError> write_autostart_entry(std::string_view program,
                                                          std::string_view launch_switch);
// Removes the entry; a missing entry is no failure.
std::expected<void, AutostartError> remove_autostart_entry();

}  // namespace kelo::platform
