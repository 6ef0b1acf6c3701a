#include "files/launch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "core/errors.hpp"
#include "core/real_path.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "files/entry.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "files/program_names.hpp"
#include "platform/default_apps.hpp"
#include "platform/spawn.hpp"

namespace kelo::files {

namespace {

enum class Head { Other, Elf, Script };

// What the file's first bytes make of it when it is run.
Head head_of(const std::string& path) {
  // Non-blocking: a file that is swapped for a FIFO after the check must not hang the launch.
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return Head::Other;
  char magic[4] = {};
  const ssize_t n = ::read(fd.get(), magic, sizeof magic);
  if (n == 4 && std::memcmp(magic,
                            "\x7f"
                            "ELF",
                            4) == 0)
    return Head::Elf;
  if (n >= 2 && magic[0] == '#' && magic[1] == '!') return Head::Script;
  return Head::Other;
}

// Whether every name the user went through reads so: the path's own, the one they named it by (a link) and
// what each leads to.
bool every_name_reads(std::initializer_list<std::string> paths, bool (*reads)(std::string_view)) {
  for (const auto& path : paths) {
    if (path.empty()) continue;
    if (!reads(last_component(path).value_or(path))) return false;
    if (auto real = core::real_path(path); real && !reads(last_component(*real).value_or(*real)))
      return false;
  }
  return true;
}

std::string not_run(const std::string& file) {
  return "无法打开“" + core::to_valid_utf8(file) +
         "”：这是一个程序，但它的名称看起来像其他类型的文件，为安全起见没有运行它";
}

// What opens with an application rather than running: a failure says so, since the hint about program names
// would send the user looking for a program they never typed.
std::expected<void, std::string> opened(const std::string& file,
                                        std::expected<void, platform::OpenFailure> done) {
  if (done) return {};
  const std::string shown = "无法打开“" + core::to_valid_utf8(file) + "”：";
  if (done.error().no_application)
    return std::unexpected(shown + "没有能打开此类文件的应用程序（" + done.error().text + "）");
  if (done.error().no_display) return std::unexpected(shown + done.error().text);
  return std::unexpected(shown + "它的应用程序无法启动：" + done.error().text);
}

std::expected<void, std::string> with_reason(const std::string& file,
                                             std::expected<void, platform::OpenFailure> done) {
  if (done || done.error().no_display) return opened(file, std::move(done));
  return std::unexpected(launch_failure(file, done.error().text));
}

std::expected<void, std::string> spawn_with_parameters(const std::string& display_name,
                                                       const std::string& program,
                                                       const std::string& parameters,
                                                       const std::string& working_dir) {
  auto words = platform::split_shell_words(parameters);
  if (!words) return std::unexpected(launch_failure(display_name, words.error()));
  platform::Argv argv{display_name};
  argv.insert(argv.end(), words->begin(), words->end());
  if (auto started = platform::spawn_detached(program, argv, working_dir); !started)
    return std::unexpected(launch_failure(display_name, core::os_error_text(started.error())));
  return {};
}

// A program whose name does not read as one opens as the document its own name claims, typed by that name
// alone: by its bytes it would be typed as the program it is, and handed to whatever runs such programs.
std::expected<void, std::string> open_as_named(const std::string& path, const std::string& shown,
                                               const std::string& working_dir) {
  const std::string type = platform::type_of_name(last_component(path).value_or(path));
  if (type.empty()) return std::unexpected(not_run(shown));
  auto done = platform::open_as_type(path, type, working_dir);
  if (!done && done.error().no_application) return std::unexpected(not_run(shown));
  return opened(shown, std::move(done));
}

}  // namespace

std::string launch_failure(const std::string& file, const std::string& reason) {
  return "无法打开“" + core::to_valid_utf8(file) + "”：" + reason + "。请检查程序名或是否已安装。";
}

std::expected<void, std::string> launch_uri(const std::string& uri, const std::string& working_dir) {
  // An address names no program: the hint about program names would send the user looking for one.
  if (auto done = platform::open_uri(uri, working_dir); !done)
    return std::unexpected("无法打开地址“" + core::to_valid_utf8(uri) + "”：" + done.error().text);
  return {};
}

std::expected<void, std::string> launch_path(const std::string& path, const std::string& parameters,
                                             const std::string& working_dir, const std::string& named_as) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::unexpected(launch_failure(path, core::last_os_error_text()));
  if (S_ISDIR(st.st_mode)) {
    return opened(path, platform::show_folder(platform::file_uri(path)));
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected("“" + core::to_valid_utf8(path) + "”不是可打开的文件");
  const auto name = last_component(path).value_or(path);
  const bool desktop_entry = extension_of(core::name_as_read(name)) == "desktop";
  const bool executable = !desktop_entry && ::access(path.c_str(), X_OK) == 0 && (st.st_mode & 0111) != 0;
  const std::string& shown = named_as.empty() ? path : named_as;
  // Arguments typed after a file are for a program: an executable one, a script too, gets them as its argv;
  // anything else would be opened without them, which is not what was asked for. The name decides, as it
  // does for the user who reads it: one that reads as a document runs nothing, nor does a link so named.
  if (!parameters.empty()) {
    if (executable && every_name_reads({path, named_as}, reads_as_program_or_script))
      return spawn_with_parameters(path, path, parameters, working_dir);
    if (executable && head_of(path) != Head::Other) return std::unexpected(not_run(shown));
    return std::unexpected("“" + core::to_valid_utf8(path) + "”不是可执行程序，不能附加参数");
  }
  if (desktop_entry) {
    if (platform::desktop_trusts_launcher(path))
      return with_reason(path, platform::launch_desktop_file(path, working_dir));
    return opened(path, platform::open_as_type(path, "text/plain", working_dir));
  }
  // Opened alone, only a program named as a program runs; a script opens as the text it is.
  if (executable && head_of(path) == Head::Elf) {
    if (every_name_reads({path, named_as}, reads_as_program))
      return spawn_with_parameters(path, path, parameters, working_dir);
    return open_as_named(path, shown, working_dir);
  }
  return opened(path, platform::open_with_default_app(path, working_dir));
}

std::expected<void, std::string> launch_program(const std::string& name, const std::string& parameters,
                                                const std::string& working_dir) {
  const std::string program = platform::find_program(name);
  if (program.empty()) return std::unexpected(launch_failure(name, core::os_error_text(ENOENT)));
  return spawn_with_parameters(name, program, parameters, working_dir);
}

std::expected<void, std::string> open_path(const std::string& path) {
  if (path_refusal(path)) return std::unexpected("路径无效");
  auto canonical = core::real_path(path);
  if (!canonical) return std::unexpected("无法访问“" + path + "”：" + core::os_error_text(canonical.error()));
  struct stat st {};
  if (::stat(canonical->c_str(), &st) != 0)
    return std::unexpected("无法访问“" + path + "”：" + core::last_os_error_text());
  if (S_ISDIR(st.st_mode)) return launch_path(*canonical, {}, *canonical);
  if (!S_ISREG(st.st_mode)) return std::unexpected("“" + path + "”不是可打开的文件");
  return launch_path(*canonical, {}, parent_of(*canonical), path);
}

}  // namespace kelo::files
