#pragma once
// Child processes that hold a path, for the tests of finding and closing them.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kelo::test {

enum class Hold { OpenFile, WorkingFolder, Mapping };

// A child process that holds a path. It runs `sleep` (a named program of its own) except for the mapping,
// which a forked copy of this test keeps after closing the file, under the name given.
class Holder {
 public:
  Holder(Hold how, const std::string& path, bool ignore_term = false,
         const char* mapper_name = "kelo-mapper") {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) std::abort();
    // Everything the child needs is prepared before the fork: after it only system calls are safe.
    const char* argv[] = {"sleep", "60", nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGTERM, ignore_term ? SIG_IGN : SIG_DFL);  // an ignored signal stays ignored across exec
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      if (how == Hold::WorkingFolder) {
        if (::chdir(path.c_str()) != 0) ::_exit(126);
      } else {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) ::_exit(126);
        if (how == Hold::Mapping) {
          if (::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) == MAP_FAILED) ::_exit(126);
          ::close(fd);
          ::prctl(PR_SET_NAME, mapper_name);
          ::close(ready[1]);
          for (;;)
            ::pause();
        }
        ::dup2(fd, 3);
      }
      ::execvp("sleep", const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::close(ready[1]);
    char byte;
    while (::read(ready[0], &byte, 1) > 0) {
    }  // end of file: the child has exec'd or is set up
    ::close(ready[0]);
  }
  ~Holder() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  pid_t pid() const { return pid_; }

  bool alive() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  // The signal that ended it; 0 when it is still running after two seconds.
  int ended_by() {
    for (int i = 0; i < 200 && alive(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (alive()) return 0;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

inline std::string make_file(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(std::getenv("KELO_TEST_ROOT")) / name;
  std::ofstream(path) << std::string(4096, 'x');
  return path.string();
}

inline std::string make_folder(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(std::getenv("KELO_TEST_ROOT")) / name;
  std::filesystem::create_directories(path);
  return path.string();
}

}  // namespace kelo::test
