#include "files/address.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/errors.hpp"
#include "core/real_path.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "files/launch.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "platform/paths.hpp"

namespace kelo::files {

namespace {

constexpr const char* kNotOneLine = "请输入单行路径或程序名";
constexpr const char* kEmptyProgram = "程序名不能为空";

// The folder that relative input is resolved against, and whether a program may start in it.
struct BaseFolder {
  std::string path;
  bool valid_working_dir = false;
};

using core::decode_at;
using core::is_white_space;

// Index of the first white-space character, or the text's length.
std::size_t find_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto cp = decode_at(s, i);
    if (is_white_space(cp.value)) return i;
    i += cp.length;
  }
  return s.size();
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto cp = decode_at(s, i);
    if (!is_white_space(cp.value)) break;
    i += cp.length;
  }
  return s.substr(i);
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool starts_with_ascii_letter(std::string_view s) {
  return !s.empty() && is_ascii_letter(s.front());
}

// A scheme of two characters at least, so that a one-letter name before a colon is never taken for one.
bool is_uri(std::string_view s) {
  const auto colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2 || !starts_with_ascii_letter(s)) return false;
  for (char c : s.substr(0, colon))
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// A shell variable's name: a letter or "_", then letters, digits and "_".
bool is_variable_char(char c, bool first) {
  return is_ascii_letter(c) || c == '_' || (!first && c >= '0' && c <= '9');
}

bool is_variable_name(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!is_variable_char(s[i], i == 0)) return false;
  return true;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::expected<BaseFolder, std::string> base_folder(const std::string& current_dir) {
  const bool from_home = current_dir.empty();
  const std::string wanted = from_home ? platform::home_dir().string() : current_dir;
  if (wanted.empty()) return std::unexpected("无法确定用户主目录");
  auto canonical = core::real_path(wanted);
  if (!canonical) {
    if (from_home) return std::unexpected("工作目录无效：" + core::os_error_text(canonical.error()));
    // The pane's folder may have been deleted: relative input still resolves against it, but nothing
    // starts inside it.
    return BaseFolder{current_dir, false};
  }
  if (!is_folder(*canonical)) return std::unexpected("工作目录不是文件夹");
  return BaseFolder{*canonical, true};
}

std::string resolve_input_path(const std::string& text, const BaseFolder& base) {
  if (text.starts_with('/')) return text;
  return join_path(base.path, text);
}

std::expected<std::string, std::string> working_dir_for(const BaseFolder& base, const std::string& target) {
  if (base.valid_working_dir) return base.path;
  if (target.starts_with('/')) return parent_of(target);
  return std::unexpected("当前目录已不存在：请输入完整路径打开，或先切换到其他目录");
}

// Errors of a lookup that mean "no such item", so that the line may still be a program with arguments.
bool means_absent(int err) {
  return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG;
}

const AddressResult kLaunched{"launched", std::nullopt};

std::expected<AddressResult, std::string> launched(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(done.error());
  return kLaunched;
}

std::expected<AddressResult, std::string> run_program_line(std::string_view line, const BaseFolder& base) {
  auto split = split_program_args(line);
  if (!split) return std::unexpected(split.error());
  const std::string program = expand_env_vars(split->program);
  if (program.empty()) return std::unexpected(kEmptyProgram);
  const std::string resolved = resolve_input_path(program, base);
  struct stat st {};
  if (::stat(resolved.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::unexpected("文件夹路径后不能附加程序参数");
    auto folder = working_dir_for(base, resolved);
    if (!folder) return std::unexpected(folder.error());
    return launched(launch_path(resolved, split->arguments, *folder));
  }
  if (program.find_first_of("\\/:") != std::string::npos)
    return std::unexpected("路径不存在：" + core::to_valid_utf8(program) +
                           "（带空格的程序路径和参数请分开，并为路径加双引号）");
  auto folder = working_dir_for(base, program);
  if (!folder) return std::unexpected(folder.error());
  return launched(launch_program(program, split->arguments, *folder));
}

}  // namespace

std::string expand_env_vars(std::string_view text) {
  std::string out;
  // "~" and "~/..." as a shell reads them; "~user" is left as typed.
  if (text.starts_with('~') && (text.size() == 1 || text[1] == '/')) {
    if (const char* home = std::getenv("HOME"); home && *home) {
      out.append(home);
      text.remove_prefix(1);
    }
  }
  // One pass: a value put in is never read again for names.
  while (!text.empty()) {
    const auto mark = text.find_first_of("%$");
    out.append(text.substr(0, mark));
    if (mark == std::string_view::npos) break;
    text.remove_prefix(mark);
    std::size_t length = 0;  // of the reference at the front; 0: none, the mark stays as typed
    std::string name;
    if (text.front() == '%') {
      const auto close = text.find('%', 1);
      if (close != std::string_view::npos) {
        name = text.substr(1, close - 1);
        length = close + 1;
      }
    } else if (text.starts_with("${")) {
      const auto close = text.find('}', 2);
      if (close != std::string_view::npos && is_variable_name(text.substr(2, close - 2))) {
        name = text.substr(2, close - 2);
        length = close + 1;
      }
    } else {
      std::size_t end = 1;
      while (end < text.size() && is_variable_char(text[end], end == 1))
        ++end;
      name = text.substr(1, end - 1);
      length = end;
    }
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out.append(value);
    } else {
      // An unset name stays as typed; scanning goes on after it.
      length = std::max<std::size_t>(length, 1);
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::expected<ProgramLine, std::string> split_program_args(std::string_view text) {
  if (text.starts_with('"')) {
    const auto close = text.find('"', 1);
    if (close == std::string_view::npos) return std::unexpected("程序路径的双引号未闭合");
    const auto program = text.substr(1, close - 1);
    const auto rest = text.substr(close + 1);
    if (program.empty() || (!rest.empty() && !is_white_space(decode_at(rest, 0).value)))
      return std::unexpected("程序名不能为空，程序名与参数之间需要空格");
    return ProgramLine{std::string(program), std::string(trim_start(rest))};
  }
  const auto end = find_white_space(text);
  const auto program = text.substr(0, end);
  if (program.find('"') != std::string_view::npos) return std::unexpected("带空格的程序路径请用双引号括起");
  return ProgramLine{std::string(program), std::string(trim_start(text.substr(end)))};
}

std::expected<AddressResult, std::string> submit_address(const std::string& raw_input,
                                                         const std::string& current_dir) {
  const std::string_view input = trim_white_space(raw_input);
  if (raw_input.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos || input.empty() ||
      holds_nul(current_dir))
    return std::unexpected(kNotOneLine);
  // A relative pane folder would resolve against the folder Kelo was started from, which no pane shows.
  if (!current_dir.empty() && path_refusal(current_dir))
    return std::unexpected("工作目录无效：" + core::os_error_text(EINVAL));

  auto base = base_folder(current_dir);
  if (!base) return std::unexpected(base.error());

  // A URI needs no working folder, so it starts even when the pane's folder is gone.
  if (is_uri(input))
    return launched(launch_uri(std::string(input), base->valid_working_dir ? base->path : ""));

  std::string_view unquoted = input;
  if (input.size() >= 2 && input.front() == '"' && input.back() == '"' &&
      input.substr(1, input.size() - 2).find('"') == std::string_view::npos) {
    unquoted = input.substr(1, input.size() - 2);
    if (unquoted.empty()) return std::unexpected(kEmptyProgram);
  }
  const std::string resolved = resolve_input_path(expand_env_vars(unquoted), *base);

  struct stat st {};
  if (::stat(resolved.c_str(), &st) == 0) {
    auto canonical = core::real_path(resolved);
    if (!canonical) return std::unexpected("路径无效：" + core::os_error_text(canonical.error()));
    if (is_folder(*canonical)) return AddressResult{"navigate", *canonical};
    auto folder = working_dir_for(*base, *canonical);
    if (!folder) return std::unexpected(folder.error());
    return launched(launch_path(*canonical, {}, *folder, resolved));
  }
  if (!means_absent(errno)) return std::unexpected("无法访问路径：" + core::last_os_error_text());
  return run_program_line(input, *base);
}

core::OrderedJson to_json(const AddressResult& result) {
  core::OrderedJson j = core::OrderedJson::object();
  j.emplace("action", result.action);
  if (result.path) j.emplace("path", *result.path);
  return j;
}

}  // namespace kelo::files
