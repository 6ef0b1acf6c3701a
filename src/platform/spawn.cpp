#include "platform/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <glib.h>

#include "core/glib_ptr.hpp"
#include "platform/own_environment.hpp"

namespace kelo::platform {

namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string find_on_path(std::string_view program, std::string_view path_variable) {
  while (!path_variable.empty()) {
    const auto colon = path_variable.find(':');
    const auto folder = path_variable.substr(0, colon);
    path_variable = colon == std::string_view::npos ? std::string_view() : path_variable.substr(colon + 1);
    // A relative entry would let the working folder decide what runs.
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate(folder);
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(program);
    if (is_executable_file(candidate)) return candidate;
  }
  return {};
}

std::string find_program(std::string_view program) {
  const char* path = std::getenv("PATH");
  return find_on_path(program, path ? path : "");
}

std::expected<void, int> spawn_detached(const std::string& program, const Argv& argv,
                                        const std::string& working_dir) {
  std::vector<char*> c_argv;
  c_argv.reserve(argv.size() + 1);
  for (const auto& a : argv)
    c_argv.push_back(const_cast<char*>(a.c_str()));
  c_argv.push_back(nullptr);

  SpawnSetup setup;
  // The child must not inherit whatever signals the calling thread blocks or ignores.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr_, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&setup.attr_, &all);
  // Its own session: closing Kelo or its terminal must not take the program down with it.
  posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions_, STDERR_FILENO + 1);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions_, working_dir.c_str());

  const std::vector<std::string> env = program_environment();
  std::vector<char*> c_env;
  c_env.reserve(env.size() + 1);
  for (const auto& e : env)
    c_env.push_back(const_cast<char*>(e.c_str()));
  c_env.push_back(nullptr);

  pid_t pid = 0;
  const int err =
      ::posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attr_, c_argv.data(), c_env.data());
  if (err != 0) return std::unexpected(err);
  try {
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  } catch (...) {
  }
  return {};
}

std::expected<Argv, std::string> split_shell_words(std::string_view text) {
  const std::string owned(text);
  gint argc = 0;
  core::GStrvPtr argv;
  core::GErrorPtr error;
  if (!g_shell_parse_argv(owned.c_str(), &argc, core::out(argv), core::out(error))) {
    if (g_error_matches(error.get(), G_SHELL_ERROR, G_SHELL_ERROR_EMPTY_STRING)) return Argv{};
    return std::unexpected(std::string(error->message));
  }
  return Argv(argv.get(), argv.get() + argc);
}

}  // namespace kelo::platform
