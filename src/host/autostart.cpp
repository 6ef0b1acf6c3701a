/*
 * Reads, writes and removes the autostart entry, and decides whether an existing one belongs to
 * this program. The query takes the entry's command line, cuts out the program part, undoes its
 * Exec quoting and compares only the last path component with that of the running executable. An
 * entry pointing to another folder therefore still counts as on when the file name matches. Both
 * commands first need the executable's own path and fail without it, even when the entry is to be
 * removed.
 */
#include "host/autostart.hpp"

#include "core/errors.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "framework/args.hpp"
#include "host/launch_switches.hpp"
#include "platform/autostart_entry.hpp"
#include "platform/current_exe.hpp"

namespace kelo::host {

namespace {

using core::is_white_space;
using core::trim_white_space;

// The closing quotation mark of a quoted Exec argument that opens at text[0]: the next one not escaped by a
// backslash.
std::size_t closing_quote(std::string_view text) {
  // Starts past the opening mark. In "a\"b" the backslash at 2 skips the mark at 3, and the result
  // is 5.
  for (std::size_t i = 1; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is passed over, so the search ends
    // without a match.
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The last component of a path with a trailing separator ignored; nothing when it is no plain name.
std::optional<std::string_view> file_name(std::string_view path) {
  // "/usr/bin/kelo//" gives "kelo", while "/" is stripped to nothing and has no name.
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  if (path.empty()) return std::nullopt;
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  return name;
}

std::string status_text(std::string_view form_before, int err, std::string_view form_after) {
  // The number is printed as unsigned, so a negative code would show as a large positive one.
  return std::string(form_before) + std::to_string(static_cast<unsigned>(err)) + std::string(form_after);
}

}  // namespace

fw::CommandResult cmd_autostart_get(fw::Invocation&) {
  auto exe = current_exe_string();
  if (!exe) return std::unexpected(exe.error());
  const auto exec = platform::read_autostart_exec();
  // No stored command means autostart is off, which is an answer and not a failure.
  if (!exec) return false;
  const auto stored = stored_program_path(*exec);
  return stored && same_program_file_name(*stored, *exe);
}

fw::CommandResult cmd_autostart_set(fw::Invocation& inv) {
  fw::Args args(inv);
  const bool enabled = args.req<bool>("enabled");
  if (!args) return args.failure();
  auto exe = current_exe_string();
  if (!exe) return std::unexpected(exe.error());
  auto done =
      enabled ? platform::write_autostart_entry(*exe, kDesktopSwitch) : platform::remove_autostart_entry();
  if (!done) {
    // Each stage of the platform's work has its own message, so the user learns which step failed
    // along with the system's error number.
    switch (done.error().stage) {
      case platform::AutostartStage::Folder:
        return std::unexpected(status_text("无法打开 XDG 自启项（错误码 ", done.error().err, "）"));
      case platform::AutostartStage::Write:
        return std::unexpected(status_text("无法写入自启项（错误码 ", done.error().err, "）"));
      case platform::AutostartStage::Remove:
        return std::unexpected(status_text("无法删除自启项（错误码 ", done.error().err, "）"));
    }
  }
  return nullptr;
}

std::expected<std::string, std::string> current_exe_string() {
  auto path = platform::current_exe_path();
  if (!path) return std::unexpected("无法获取程序路径：" + core::os_error_text(path.error()));
  return core::to_valid_utf8(*path);
}

std::optional<std::string> stored_program_path(std::string_view command_line) {
  const auto text = trim_white_space(command_line);
  if (text.empty()) return std::nullopt;
  if (text.front() == '"') {
    // With "/opt/a b/kelo" --desktop the closing mark is at 14, and the 13 characters between the
    // marks are the path, space included.
    if (const auto close = closing_quote(text); close != std::string_view::npos) {
      if (close == 1) return std::nullopt;
      return platform::exec_argument_text(text.substr(1, close - 1), /*quoted=*/true);
    }
  }
  // No quoting, or an unclosed quotation mark that stays part of the first word.
  std::size_t end = 0;
  // Steps by whole code points, so the cut never falls inside a multi-byte character. Leading
  // white space is already trimmed, so the word has at least one character.
  while (end < text.size()) {
    const auto cp = core::decode_at(text, end);
    if (is_white_space(cp.value)) break;
    end += cp.length;
  }
  return platform::exec_argument_text(text.substr(0, end), /*quoted=*/false);
}

bool same_program_file_name(std::string_view stored_path, std::string_view program_path) {
  const auto stored = file_name(stored_path);
  const auto program = file_name(program_path);
  // Both paths must have a name: "/" does not match "/", although the texts are equal.
  return stored && program && core::ascii_equal_ignoring_case(*stored, *program);
}

}  // namespace kelo::host
