#pragma once
// A private X display for one test: Xvfb on a free display number, named in DISPLAY while it runs.
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kelo::test {

inline bool on_path(const char* program) {
  gchar* found = g_find_program_in_path(program);
  g_free(found);
  return found != nullptr;
}

class XvfbDisplay {
 public:
  // Check started() after: false when Xvfb is missing or did not come up.
  XvfbDisplay() {
    if (!on_path("Xvfb")) return;
    int display_pipe[2];
    if (::pipe(display_pipe) != 0) return;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    g_subprocess_launcher_take_fd(launcher, display_pipe[1], 3);
    const char* argv[] = {"Xvfb",    "-displayfd", "3",          "-nolisten", "tcp",
                          "-screen", "0",          "640x480x24", nullptr};
    process_ = g_subprocess_launcher_spawnv(launcher, argv, nullptr);
    g_object_unref(launcher);  // closes our copy of the write end
    std::string number;
    char c;
    while (process_ && ::read(display_pipe[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(display_pipe[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
  }
  ~XvfbDisplay() {
    unsetenv("DISPLAY");
    if (!process_) return;
    g_subprocess_send_signal(process_, SIGTERM);  // lets Xvfb remove its socket and lock file
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool started() const { return !name_.empty(); }

 private:
  GSubprocess* process_ = nullptr;
  std::string name_;
};

}  // namespace kelo::test
