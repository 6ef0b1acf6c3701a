#pragma once
// A user without privileges, for the failures that root never sees: as root, a user made for the test and
// removed after it; otherwise the user the tests run as. Work runs as that user in a child process, which
// hands its answer back as JSON.
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace kelo::test {

class Unprivileged : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      uid_ = ::getuid();
      gid_ = ::getgid();
      return;
    }
    name_ = "kelot" + std::to_string(::getpid());
    const std::string cmd = "useradd -M -N -r -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
      GTEST_SKIP() << "running as root and useradd failed: no unprivileged user";
    const passwd* pw = ::getpwnam(name_.c_str());
    if (!pw) GTEST_SKIP() << "the test user was not found";
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
  }
  void TearDown() override {
    if (!name_.empty()) std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
  }

  // The JSON text that `work` answers, run as the user in a child; null when the child failed. The child
  // has none of the parent's threads: `work` must not hand anything to the worker pools.
  core::Json as_user(const std::function<std::string()>& work) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return nullptr;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
        ::_exit(3);
      const std::string text = work();
      const bool written =
          ::write(pipe_fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::_exit(written ? 0 : 4);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
      text.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;
    return core::Json::parse(text);
  }

  bool as_root() const { return !name_.empty(); }

  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace kelo::test
