#pragma once
// Starting Kelo at login with "--desktop", through the desktop session's autostart entry.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/ipc.hpp"

namespace kelo::host {

// The running program's path as text (invalid UTF-8 shown as U+FFFD), or "无法获取程序路径：" + the error.
std::expected<std::string, std::string> current_exe_string();

// The program an autostart command line starts: the first quoted part, else its first word; nothing when
// there is none (blank text, or an empty quoted part).
std::optional<std::string> stored_program_path(std::string_view command_line);

// Whether two paths end in the same file name, ASCII letters compared without regard to case.
bool same_program_file_name(std::string_view stored_path, std::string_view program_path);

// autostart_get: whether the autostart entry starts this program. autostart_set {enabled}: null.
fw::CommandResult cmd_autostart_get(fw::Invocation& inv);
fw::CommandResult cmd_autostart_set(fw::Invocation& inv);

}  // namespace kelo::host
