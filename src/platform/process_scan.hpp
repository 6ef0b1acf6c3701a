#pragma once
// Which of the user's processes hold a file: their open descriptors, working folder, root folder, executable
// and mapped files, read from /proc. Other users' processes are left out (their entries are closed to us and
// we could not signal them anyway), and so are this process and the web-view helpers it started, which hold
// whatever the pages look at.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelo::platform {

struct FileIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What path names, links followed. Nothing when it cannot be read, is a device or is the root folder: nearly
// every process holds /dev/null or a terminal and has "/" as its root, and closing them all would be absurd.
std::optional<FileIdentity> lockable_identity(const std::string& path);

struct ProcessRecord {
  pid_t pid = 0;
  pid_t ppid = 0;
  std::string comm;                     // the kernel's short name, at most 15 bytes
  std::optional<std::string> exe_path;  // nothing when unreadable (kernel threads, exited processes)
  std::uint64_t start_time = 0;         // clock ticks after boot: tells a reused pid from the process we saw
  bool kernel_thread = false;
  bool has_terminal = false;
};

std::optional<ProcessRecord> read_process(pid_t pid);

// For each target, in order, the processes that hold it, ascending by pid.
std::vector<std::vector<ProcessRecord>> scan_holders(const std::vector<FileIdentity>& targets);

// This process's ancestors, parent first, ending with pid 1.
std::vector<pid_t> ancestor_pids();

// Whether pid listens on an X11 or Wayland display socket, i.e. is the display server.
bool serves_display(pid_t pid);

}  // namespace kelo::platform
