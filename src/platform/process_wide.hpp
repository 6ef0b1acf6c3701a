#pragma once
// The platform layer's records that live as long as the process, and why each one must. Below the framework
// there is no App to own anything: each record here stands for a service that is one per process. Each is
// made on first use and never destroyed, since the process ends with _exit while detached threads may still
// use it. Only platform's own modules include this file.
#include <X11/Xlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/file_identity.hpp"
#include "core/glib_ptr.hpp"
#include "core/json.hpp"

typedef struct _GtkIconTheme GtkIconTheme;

namespace kelo::platform {

// Xlib's error handler is one per process. X11Connection::trapped swaps it for the span of one call, under
// this lock, and the handler (a plain C callback, called on whichever thread met the error) finds the
// trapped connection and its first error here.
struct X11ErrorTrap {
  std::mutex mutex;
  Display* display = nullptr;
  std::optional<std::string> error;
  XErrorHandler previous = nullptr;
};
X11ErrorTrap& x11_error_trap();

// The one private icon theme, rebuilt when the environment that chose it changes (tests point it elsewhere).
// Icons are drawn on workers, which may still be drawing while the process exits.
struct IconThemeHolder {
  std::mutex mutex;
  std::string key;
  std::string name;
  core::GObjectPtr<GtkIconTheme> theme;
};
IconThemeHolder& icon_theme_holder();

// The emulated shell desktop stands in for the system's shell, which is one per session: its state file is
// shared by every App of the process and by other processes (under its file lock). The desktop's icon guard,
// a detached thread that holds no App, reads and writes it for as long as the hidden-icons marker exists,
// even while the process exits.
struct ShellEmuState {
  std::mutex mutex;
  // The file as last read, while it keeps the identity it was read under.
  std::filesystem::path path;
  std::optional<core::FileIdentity> identity;
  core::Json state = core::Json::object();
};
ShellEmuState& shell_emu_state();

// The variables the process put in its own environment at start (platform/own_environment), which every
// program it starts must go without. Written once before any thread runs, read by every launch after.
struct OwnEnvironment {
  std::vector<std::string> added;
  // The soft limit on open descriptors the process started with, when it raised it; its children get it back.
  bool descriptor_limit_raised = false;
  rlim_t descriptor_soft_limit = 0;
};
OwnEnvironment& own_environment();

}  // namespace kelo::platform
