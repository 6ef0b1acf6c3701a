/*
 * Picks a terminal program and starts it detached in a folder. open_terminal resolves the path and
 * checks the folder and the display before choose_terminal tries its candidates in a fixed order.
 * Each failure comes back as a message, and nothing is started before the last step.
 */
#include "files/terminals.hpp"

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>

#include "core/errors.hpp"
#include "core/real_path.hpp"
#include "core/utf8.hpp"
#include "files/path_check.hpp"
#include "platform/display.hpp"

namespace kelo::files {

namespace {

// $TERMINAL names one program, by path or by name; it is never split into words.
std::string terminal_from_variable(std::string_view terminal_variable, std::string_view path_variable) {
  // An empty answer sends the caller on to the known terminals. "xterm" is searched on the path,
  // "bin/xterm" is refused because it would depend on the current folder, and "xterm -e sh" is
  // looked up as one name, spaces included.
  if (terminal_variable.empty()) return {};
  const std::string name(terminal_variable);
  if (name.starts_with('/')) return platform::is_executable_file(name) ? name : std::string();
  if (name.find('/') != std::string::npos) return {};
  return platform::find_on_path(name, path_variable);
}

}  // namespace

std::optional<TerminalLaunch> choose_terminal(const std::string& folder, std::string_view path_variable,
                                              std::string_view terminal_variable) {
  if (auto found = platform::find_on_path("x-terminal-emulator", path_variable); !found.empty())
    return TerminalLaunch{found, {"x-terminal-emulator"}};
  // Which options this program takes is unknown, so it gets none and learns the folder only from
  // its working folder.
  if (auto found = terminal_from_variable(terminal_variable, path_variable); !found.empty())
    return TerminalLaunch{found, {std::string(terminal_variable)}};
  const struct {
    const char* name;
    platform::Argv argv;
  } known[] = {
      {"gnome-terminal", {"gnome-terminal", "--working-directory=" + folder}},
      {"konsole", {"konsole", "--workdir", folder}},
      {"xfce4-terminal", {"xfce4-terminal", "--working-directory=" + folder}},
      {"xterm", {"xterm"}},
  };
  for (const auto& terminal : known)
    if (auto found = platform::find_on_path(terminal.name, path_variable); !found.empty())
      return TerminalLaunch{found, terminal.argv};
  return std::nullopt;
}

std::expected<void, std::string> open_terminal(const std::string& path) {
  struct stat st {};
  // A refused path is never resolved; the error number only marks the failure and is not shown.
  const auto folder =
      path_refusal(path) ? std::expected<std::string, int>(std::unexpected(EINVAL)) : core::real_path(path);
  // The message names the path as it was given, and file names may hold bytes that are not UTF-8.
  if (!folder || ::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected("不是文件夹: " + core::to_valid_utf8(path));
  // A terminal is a window: without a display it would start, find nowhere to show and quit unseen.
  if (auto reason = platform::no_display_for_apps()) return std::unexpected("启动终端失败: " + *reason);
  const char* path_variable = std::getenv("PATH");
  const char* terminal_variable = std::getenv("TERMINAL");
  // The folder is absolute from here on, so no terminal can read it as an option.
  auto terminal = choose_terminal(*folder, path_variable ? path_variable : "",
                                  terminal_variable ? terminal_variable : "");
  if (!terminal)
    return std::unexpected(
        "未找到可用的终端（x-terminal-emulator/$TERMINAL/gnome-terminal/konsole/xfce4-terminal/xterm）");
  // The working folder is set for every terminal, since xterm and the first two choices have no
  // folder argument.
  if (auto started = platform::spawn_detached(terminal->program, terminal->argv, *folder); !started)
    return std::unexpected("启动终端失败: " + core::os_error_text(started.error()));
  return {};
}

}  // namespace kelo::files
