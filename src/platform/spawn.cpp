#include "platform/spawn.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <glib.h>

#include "core/glib_ptr.hpp"
#include "core/glib_texts.hpp"
#include "core/unique_fd.hpp"
#include "platform/own_environment.hpp"

namespace kelo::platform {

namespace {

// Sends the child's errno to the parent through the pipe, then ends the child. Async-signal-safe.
[[noreturn]] void fail_in_child(int report_fd) {
  const int err = errno;
  while (::write(report_fd, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Between fork and exec only async-signal-safe calls: other threads may have held any lock at the fork.
// posix_spawn cannot give the child a resource limit of its own, so the child is set up here instead.
[[noreturn]] void run_child(const char* program, char* const* argv, char* const* envp,
                            const char* working_dir, int report_fd) {
  // The child must not inherit whatever signals the calling thread blocks or ignores.
  for (int sig = 1; sig < NSIG; ++sig)
    ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Its own session: closing Kelo or its terminal must not take the program down with it.
  ::setsid();
  restore_descriptor_limit();
  const int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0) fail_in_child(report_fd);
  // The report pipe closes itself at exec; every other descriptor of ours goes now.
  if (report_fd > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, report_fd - 1, 0);
  ::close_range(report_fd + 1, ~0U, 0);
  if (working_dir && ::chdir(working_dir) != 0) fail_in_child(report_fd);
  ::execve(program, argv, envp);
  fail_in_child(report_fd);
}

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

  const std::vector<std::string> env = program_environment();
  std::vector<char*> c_env;
  c_env.reserve(env.size() + 1);
  for (const auto& e : env)
    c_env.push_back(const_cast<char*>(e.c_str()));
  c_env.push_back(nullptr);

  // Above the standard three, so that making the child's standard input never closes it.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  core::UniqueFd report(pipe_fds[0]);
  core::UniqueFd report_out(::fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  ::close(pipe_fds[1]);
  if (!report_out) return std::unexpected(errno);
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(errno);
  if (pid == 0)
    run_child(program.c_str(), c_argv.data(), c_env.data(),
              working_dir.empty() ? nullptr : working_dir.c_str(), report_out.get());
  report_out.reset();
  int err = 0;
  ssize_t got = 0;
  do {
    got = ::read(report.get(), &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof err)) {
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(err);
  }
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
    return std::unexpected(core::glib_error_text(error));
  }
  return Argv(argv.get(), argv.get() + argc);
}

}  // namespace kelo::platform
