/*
 * Reads /proc to tell which of the user's processes hold given files, who this process descends
 * from, and whether a process listens on a display socket. scan_holders takes one list of the
 * user's processes, builds a parent map from it, then visits them again and compares the device
 * and inode numbers of what each has open or mapped with the targets. Processes come and go
 * meanwhile, so whatever fails to open or parse is passed over without an error, and results can
 * be incomplete.
 */
#include "platform/process_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/dir_stream.hpp"
#include "core/unique_fd.hpp"

namespace kelo::platform {
namespace {

// The kernel's flag for its own threads in /proc/PID/stat.
constexpr unsigned long kKernelThreadFlag = 0x00200000;
// The listening flag of a socket in /proc/net/unix.
constexpr unsigned long kListeningSocketFlag = 0x00010000;

using Fd = core::UniqueFd;

// Reads in pieces up to the end because /proc files report a size of zero. A read error discards
// what came before, so callers don't parse half a file.
std::optional<std::string> read_at(int dirfd, const char* name) {
  Fd fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

std::optional<std::string> read_link_at(int dirfd, const char* name) {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlinkat(dirfd, name, buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::optional<pid_t> parse_pid(std::string_view text) {
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // The whole name must be a number: self and 12a are refused, as are zero and values too large
  // for pid_t.
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

Fd open_process_dir(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid);
  return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// /proc/PID/stat: "pid (comm) state ppid pgrp session tty_nr tpgid flags ... starttime(22) ...". The name may
// hold blanks and parentheses, so the fields start after the last ")".
std::optional<ProcessRecord> parse_stat(pid_t pid, const std::string& text) {
  const auto open = text.find('(');
  // For a program named "a) b" the text begins 42 (a) b) S 1; taking the last parenthesis yields
  // the full name and leaves S as the first field.
  const auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcessRecord rec;
  rec.pid = pid;
  rec.comm = text.substr(open + 1, close - open - 1);
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  long long ppid = 0, pgrp = 0, session = 0, tty = 0, tpgid = 0;
  unsigned long flags = 0;
  fields >> state >> ppid >> pgrp >> session >> tty >> tpgid >> flags;
  std::string skip;
  // flags is field 9 and the start time field 22, so the twelve fields 10 to 21 are read as text
  // and dropped.
  for (int field = 10; field < 22 && fields; ++field)
    fields >> skip;
  unsigned long long start = 0;
  fields >> start;
  if (!fields) return std::nullopt;
  rec.ppid = static_cast<pid_t>(ppid);
  rec.has_terminal = tty != 0;
  rec.kernel_thread = (flags & kKernelThreadFlag) != 0;
  rec.start_time = start;
  return rec;
}

std::optional<ProcessRecord> read_process_at(pid_t pid, int dirfd) {
  auto stat_text = read_at(dirfd, "stat");
  if (!stat_text) return std::nullopt;
  auto rec = parse_stat(pid, *stat_text);
  if (!rec) return std::nullopt;
  rec->exe_path = read_link_at(dirfd, "exe");
  if (rec->exe_path && rec->exe_path->empty()) rec->exe_path.reset();
  return rec;
}

bool is_device(const struct stat& st) {
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
}

// Collects, for one process, which targets it holds. Flags sit at the same index as their target,
// and a file listed twice is marked in both places. It keeps a reference to the target list, which
// must outlive it.
class HoldMarker {
 public:
  explicit HoldMarker(const std::vector<FileIdentity>& targets) : targets_(targets), held_(targets.size()) {}

  void mark(std::uint64_t dev, std::uint64_t ino) {
    for (std::size_t i = 0; i < targets_.size(); ++i)
      if (targets_[i].dev == dev && targets_[i].ino == ino) held_[i] = true;
  }
  void mark(const struct stat& st) {
    if (!is_device(st)) mark(st.st_dev, st.st_ino);
  }
  bool has_inode(std::uint64_t ino) const {
    return std::any_of(targets_.begin(), targets_.end(), [&](const FileIdentity& t) { return t.ino == ino; });
  }
  const std::vector<bool>& held() const { return held_; }

 private:
  const std::vector<FileIdentity>& targets_;
  std::vector<bool> held_;
};

// A line of /proc/PID/maps: "start-end perms offset major:minor inode   path".
void mark_mapped(const std::string& maps, HoldMarker& marker) {
  std::istringstream lines(maps);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device;
    std::uint64_t ino = 0;
    fields >> range >> perms >> offset >> device >> ino;
    // Anonymous mappings have inode 0. Lines whose inode matches no target are dropped before the
    // stat call below, which saves much work for a process with many mapped libraries.
    if (!fields || ino == 0 || !marker.has_inode(ino)) continue;
    unsigned major = 0, minor = 0;
    const auto colon = device.find(':');
    if (colon == std::string::npos) continue;
    // Both halves are hexadecimal: fd:01 becomes major 253, minor 1.
    major = static_cast<unsigned>(std::strtoul(device.substr(0, colon).c_str(), nullptr, 16));
    minor = static_cast<unsigned>(std::strtoul(device.substr(colon + 1).c_str(), nullptr, 16));
    marker.mark(makedev(major, minor), ino);
    // Overlay and some other file systems show the lower layer's device here; the mapped path settles it.
    std::string path;
    std::getline(fields >> std::ws, path);
    struct stat st {};
    // The path is resolved from this process's view and may name another file by now, so it counts
    // only if its inode agrees with the line's.
    if (!path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0 && st.st_ino == ino)
      marker.mark(st);
  }
}

void mark_descriptors(int dirfd, HoldMarker& marker) {
  auto dir = core::DirStream::open_at(dirfd, "fd");
  if (!dir) return;
  while (const dirent* entry = dir->next()) {
    struct stat st {};
    // Follows the descriptor's link to the open file itself, so a file already deleted or renamed
    // is still recognised.
    if (::fstatat(dir->fd(), entry->d_name, &st, 0) == 0) marker.mark(st);
  }
}

std::vector<bool> held_targets(int dirfd, const std::vector<FileIdentity>& targets) {
  HoldMarker marker(targets);
  // Each source is tried on its own; an unreadable one leaves the marks from the others in place.
  for (const char* link : {"cwd", "root", "exe"}) {
    struct stat st {};
    if (::fstatat(dirfd, link, &st, 0) == 0) marker.mark(st);
  }
  mark_descriptors(dirfd, marker);
  if (auto maps = read_at(dirfd, "maps")) mark_mapped(*maps, marker);
  return marker.held();
}

bool is_web_view_helper(const ProcessRecord& rec) {
  // The kernel's names of WebKit's helper programs (cut at 15 bytes) and of its sandbox.
  for (const char* name :
       {"WebKitWebProces", "WebKitNetworkPr", "WebKitGPUProces", "bwrap", "xdg-dbus-proxy"})
    if (rec.comm == name) return true;
  return rec.exe_path && rec.exe_path->find("/webkit2gtk-") != std::string::npos;
}

// Climbs from pid through the parent map until ancestor turns up. The entries were read at
// different moments, so reused pids could form a loop, which the depth limit ends. A parent
// outside the map, such as another user's process, ends the climb with false.
bool descends_from(pid_t pid, pid_t ancestor, const std::unordered_map<pid_t, pid_t>& parents) {
  for (int depth = 0; depth < 4096; ++depth) {
    auto it = parents.find(pid);
    if (it == parents.end() || it->second <= 0) return false;
    if (it->second == ancestor) return true;
    pid = it->second;
  }
  return false;
}

// The process's /proc folder when it belongs to this user.
Fd open_own_process_dir(pid_t pid) {
  Fd dir = open_process_dir(pid);
  struct stat st {};
  if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid()) return Fd(-1);
  return dir;
}

std::vector<ProcessRecord> user_processes() {
  std::vector<ProcessRecord> out;
  auto proc = core::DirStream::open("/proc");
  if (!proc) return out;
  while (const dirent* entry = proc->next()) {
    auto pid = parse_pid(entry->d_name);
    if (!pid) continue;
    Fd dir = open_own_process_dir(*pid);
    if (!dir) continue;
    if (auto rec = read_process_at(*pid, dir.get())) out.push_back(std::move(*rec));
  }
  // scan_holders relies on this order for its ascending results.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return out;
}

std::set<std::uint64_t> display_socket_inodes() {
  std::set<std::uint64_t> inodes;
  Fd net(::open("/proc/net", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto table = net ? read_at(net.get(), "unix") : std::nullopt;
  if (!table) return inodes;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Stays empty without a runtime folder, and the test below then skips Wayland: every path starts
  // with an empty prefix and would match.
  const std::string wayland_prefix = runtime && *runtime ? std::string(runtime) + "/wayland-" : std::string();
  std::istringstream lines(*table);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state, path;
    std::uint64_t ino = 0;
    fields >> num >> refs >> protocol >> flags >> type >> state >> ino >> path;
    // Unnamed sockets have no path. Accepted connections repeat the server's path without the
    // listening flag, so the flag leaves just the listeners.
    if (path.empty() || (std::strtoul(flags.c_str(), nullptr, 16) & kListeningSocketFlag) == 0) continue;
    const std::string_view p = path;
    // The @ form is how the kernel prints an abstract socket.
    const bool x11 = p.starts_with("/tmp/.X11-unix/X") || p.starts_with("@/tmp/.X11-unix/X");
    const bool wayland = !wayland_prefix.empty() && p.starts_with(wayland_prefix) && !p.ends_with(".lock");
    if (x11 || wayland) inodes.insert(ino);
  }
  return inodes;
}

}  // namespace

std::optional<FileIdentity> lockable_identity(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || is_device(st)) return std::nullopt;
  struct stat root {};
  // Compared by device and inode, so a link to the root folder or a spelling such as /.. is caught
  // as well.
  if (::stat("/", &root) == 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<ProcessRecord> read_process(pid_t pid) {
  Fd dir = open_process_dir(pid);
  if (!dir) return std::nullopt;
  return read_process_at(pid, dir.get());
}

std::vector<std::vector<ProcessRecord>> scan_holders(const std::vector<FileIdentity>& targets) {
  std::vector<std::vector<ProcessRecord>> out(targets.size());
  if (targets.empty()) return out;
  const pid_t self = ::getpid();
  auto processes = user_processes();
  // Holds every record, even those skipped below, so a chain can pass through processes in
  // between: a web process under bwrap under this one is still recognised.
  std::unordered_map<pid_t, pid_t> parents;
  for (const auto& rec : processes)
    parents.emplace(rec.pid, rec.ppid);
  for (const auto& rec : processes) {
    if (rec.pid == self) continue;
    if (is_web_view_helper(rec) && descends_from(rec.pid, self, parents)) continue;
    // Reopened one at a time: keeping every process's folder open could run out of descriptors.
    Fd dir = open_own_process_dir(rec.pid);
    if (!dir) continue;
    const auto held = held_targets(dir.get(), targets);
    for (std::size_t i = 0; i < held.size(); ++i)
      if (held[i]) out[i].push_back(rec);
  }
  return out;
}

std::vector<pid_t> ancestor_pids() {
  std::vector<pid_t> out;
  // Ancestors may belong to root, so read_process is used, which checks no owner. A parent outside
  // the pid namespace shows as 0 and ends the list.
  pid_t pid = ::getppid();
  while (pid > 0 && out.size() < 4096) {
    out.push_back(pid);
    if (pid == 1) break;
    auto rec = read_process(pid);
    if (!rec) break;
    pid = rec->ppid;
  }
  return out;
}

bool serves_display(pid_t pid) {
  // The inode column of /proc/net/unix equals st_ino of the server's socket descriptor, which is
  // how the two are matched below.
  const auto inodes = display_socket_inodes();
  if (inodes.empty()) return false;
  Fd dir = open_process_dir(pid);
  if (!dir) return false;
  auto fd_dir = core::DirStream::open_at(dir.get(), "fd");
  if (!fd_dir) return false;
  while (const dirent* entry = fd_dir->next()) {
    struct stat st {};
    if (::fstatat(fd_dir->fd(), entry->d_name, &st, 0) == 0 && S_ISSOCK(st.st_mode) &&
        inodes.contains(st.st_ino))
      return true;
  }
  return false;
}

}  // namespace kelo::platform
