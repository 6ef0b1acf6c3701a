#include "host/autostart.hpp"

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "framework/args.hpp"
#include "host/launch_switches.hpp"
#include "platform/autostart_entry.hpp"
#include "platform/current_exe.hpp"

namespace kelo::host {

namespace {

// The Unicode White_Space characters.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the character at text[i] (valid UTF-8 expected; a stray byte counts as itself) and its length.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + n > text.size()) n = 1;
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k)
    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  length = n;
  return c;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t n = 0;
    if (!is_white_space(decode_at(text, begin, n))) break;
    begin += n;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    std::size_t n = 0;
    const bool space = is_white_space(decode_at(text, i, n));
    i += n;
    if (!space) end = i;
  }
  return text.substr(begin, end - begin);
}

// The closing quotation mark of a quoted Exec argument that opens at text[0]: the next one not escaped by a
// backslash.
std::size_t closing_quote(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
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
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  if (path.empty()) return std::nullopt;
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return std::nullopt;
  return name;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold; every other byte must match exactly.
bool equal_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string status_text(std::string_view form_before, int err, std::string_view form_after) {
  return std::string(form_before) + std::to_string(static_cast<unsigned>(err)) + std::string(form_after);
}

fw::CommandResult autostart_get(fw::Invocation&) {
  auto exe = current_exe_string();
  if (!exe) return std::unexpected(exe.error());
  const auto exec = platform::read_autostart_exec();
  if (!exec) return false;
  const auto stored = stored_program_path(*exec);
  return stored && same_program_file_name(*stored, *exe);
}

fw::CommandResult autostart_set(fw::Invocation& inv) {
  fw::Args args(inv);
  const bool enabled = args.req<bool>("enabled");
  if (!args) return args.failure();
  auto exe = current_exe_string();
  if (!exe) return std::unexpected(exe.error());
  auto done =
      enabled ? platform::write_autostart_entry(*exe, kDesktopSwitch) : platform::remove_autostart_entry();
  if (!done) {
    switch (done.error().stage) {
      case platform::AutostartStage::Folder:
        return std::unexpected(status_text("无法打开自启注册表项（错误码 ", done.error().err, "）"));
      case platform::AutostartStage::Write:
        return std::unexpected(status_text("无法写入自启项（错误码 ", done.error().err, "）"));
      case platform::AutostartStage::Remove:
        return std::unexpected(status_text("无法删除自启项（错误码 ", done.error().err, "）"));
    }
  }
  return nullptr;
}

}  // namespace

std::expected<std::string, std::string> current_exe_string() {
  auto path = platform::current_exe_path();
  if (!path) return std::unexpected("无法获取程序路径：" + core::os_error_text(path.error()));
  return core::to_valid_utf8(*path);
}

std::optional<std::string> stored_program_path(std::string_view command_line) {
  const auto text = trim_white_space(command_line);
  if (text.empty()) return std::nullopt;
  if (text.front() == '"') {
    if (const auto close = closing_quote(text); close != std::string_view::npos) {
      if (close == 1) return std::nullopt;
      return platform::exec_argument_text(text.substr(1, close - 1), /*quoted=*/true);
    }
  }
  // No quoting, or an unclosed quotation mark that stays part of the first word.
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t n = 0;
    if (is_white_space(decode_at(text, end, n))) break;
    end += n;
  }
  return platform::exec_argument_text(text.substr(0, end), /*quoted=*/false);
}

bool same_program_file_name(std::string_view stored_path, std::string_view program_path) {
  const auto stored = file_name(stored_path);
  const auto program = file_name(program_path);
  return stored && program && equal_ascii_case_insensitive(*stored, *program);
}

fw::CommandList autostart_commands() {
  return {
      {"autostart_get", fw::CommandClass::Sync, autostart_get},
      {"autostart_set", fw::CommandClass::Sync, autostart_set},
  };
}

}  // namespace kelo::host
