#include "files/launch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "core/errors.hpp"
#include "core/real_path.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "files/entry.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "platform/default_apps.hpp"
#include "platform/spawn.hpp"

namespace kelo::files {

namespace {

bool starts_with_elf_magic(const std::string& path) {
  // Non-blocking: a file that is swapped for a FIFO after the check must not hang the launch.
  const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return false;
  char magic[4] = {};
  const ssize_t n = ::read(fd.get(), magic, sizeof magic);
  return n == 4 && std::memcmp(magic,
                               "\x7f"
                               "ELF",
                               4) == 0;
}

// Whether the name of any of the paths, or of what a link among them leads to, names a type of document.
bool any_name_names_document(std::initializer_list<std::string> paths) {
  for (const auto& path : paths) {
    if (path.empty()) continue;
    if (!platform::document_type_of_name(last_component(path).value_or(path)).empty()) return true;
    if (auto real = core::real_path(path);
        real && !platform::document_type_of_name(last_component(*real).value_or(*real)).empty())
      return true;
  }
  return false;
}

// What opens with an application rather than running: a failure says so, since the hint about program names
// would send the user looking for a program they never typed.
std::expected<void, std::string> opened(const std::string& file,
                                        std::expected<void, platform::OpenFailure> done) {
  if (done) return {};
  const std::string shown = "无法打开“" + core::to_valid_utf8(file) + "”：";
  if (done.error().no_application)
    return std::unexpected(shown + "没有能打开此类文件的应用程序（" + done.error().text + "）");
  return std::unexpected(shown + "它的应用程序无法启动：" + done.error().text);
}

std::expected<void, std::string> with_reason(const std::string& file, std::expected<void, std::string> done) {
  if (!done) return std::unexpected(launch_failure(file, done.error()));
  return {};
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

}  // namespace

std::string launch_failure(const std::string& file, const std::string& reason) {
  return "无法打开“" + core::to_valid_utf8(file) + "”：" + reason + "。请检查程序名或是否已安装。";
}

std::expected<void, std::string> launch_uri(const std::string& uri, const std::string& working_dir) {
  return with_reason(uri, platform::open_uri(uri, working_dir));
}

std::expected<void, std::string> launch_path(const std::string& path, const std::string& parameters,
                                             const std::string& working_dir, const std::string& named_as) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::unexpected(launch_failure(path, core::last_os_error_text()));
  if (S_ISDIR(st.st_mode)) {
    if (auto shown = platform::show_folder(platform::file_uri(path)); !shown)
      return opened(path, std::unexpected(platform::OpenFailure{false, shown.error()}));
    return {};
  }
  if (!S_ISREG(st.st_mode)) return std::unexpected("“" + core::to_valid_utf8(path) + "”不是可打开的文件");
  const auto name = last_component(path).value_or(path);
  const bool desktop_entry = extension_of(core::name_as_read(name)) == "desktop";
  // The name decides, as it does for the user who reads it: a program named like a document is opened as
  // that document, never run; nor is one reached through a link named like a document.
  const bool runnable = !desktop_entry && !any_name_names_document({path, named_as}) &&
                        ::access(path.c_str(), X_OK) == 0 && (st.st_mode & 0111) != 0;
  // Arguments typed after a file are for a program: an executable one, a script too, gets them as its argv;
  // anything else would be opened without them, which is not what was asked for.
  if (!parameters.empty()) {
    if (runnable) return spawn_with_parameters(path, path, parameters, working_dir);
    return std::unexpected("“" + core::to_valid_utf8(path) + "”不是可执行程序，不能附加参数");
  }
  if (desktop_entry) {
    if (platform::desktop_trusts_launcher(path))
      return with_reason(path, platform::launch_desktop_file(path, working_dir));
    return opened(path, platform::open_as_type(path, "text/plain", working_dir));
  }
  if (runnable && starts_with_elf_magic(path))
    return spawn_with_parameters(path, path, parameters, working_dir);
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
