/*
 * Finds the processes that hold given paths and, on request, gets them to let go. Paths become
 * file identities, a scan yields the processes holding each one, and those records are either
 * described for display or turned into targets held by pidfd. Closing first asks, by a window
 * close request or SIGTERM, then rescans in rounds until nothing holds the identities or the wait
 * runs out; with force it then sends SIGKILL once. Success is judged by the scans, not by exits,
 * since a program may let go and keep running. Processes the policy calls critical are reported
 * but neither asked nor killed.
 */
#include "files/lockers.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <thread>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "files/path_check.hpp"
#include "platform/folder_handler.hpp"
#include "platform/x11_windows.hpp"

namespace kelo::files {
namespace {

using platform::ProcessRecord;
using Clock = std::chrono::steady_clock;

// Measured from the start of close_path_lockers, so the first scan and the close requests use up
// part of it.
constexpr auto kReleaseWait = std::chrono::milliseconds(2999);
constexpr int kRoundPauseMs = 300;
constexpr int kKillWaitMs = 1000;

enum class AppType {
  Unknown = 0,
  MainWindow = 1,
  Service = 3,
  FileManager = 4,
  Console = 5,
  Critical = 1000
};

std::string app_type_text(AppType type) {
  switch (type) {
    case AppType::MainWindow:
      return "应用程序";
    case AppType::Service:
      return "系统服务";
    case AppType::FileManager:
      return "资源管理器";
    case AppType::Console:
      return "控制台程序";
    case AppType::Critical:
      return "关键系统进程";
    case AppType::Unknown:
      break;
  }
  return "进程";
}

std::string trimmed(std::string_view text) {
  return std::string(core::trim_ascii_space(text));
}

std::string last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// What one lookup learns once for all the holders it describes.
struct Surroundings {
  // Only a reference: the policy handed to look_around must outlive this object.
  const LockerPolicy& policy;
  std::vector<platform::ClientWindow> windows;
  std::optional<std::string> file_manager;
};

Surroundings look_around(const LockerPolicy& policy) {
  return {policy, platform::x11_client_windows(), platform::folder_handler_executable_name()};
}

// Blank titles are passed over, but has_window still counts their windows, so a process can be
// classed as MainWindow and have no title.
std::optional<std::string> first_window_title(pid_t pid, const Surroundings& around) {
  for (const auto& window : around.windows) {
    if (window.pid != pid) continue;
    if (auto title = trimmed(window.title); !title.empty()) return title;
  }
  return std::nullopt;
}

bool has_window(pid_t pid, const Surroundings& around) {
  return std::any_of(around.windows.begin(), around.windows.end(),
                     [&](const platform::ClientWindow& w) { return w.pid == pid; });
}

bool started_by_service_manager(const ProcessRecord& rec) {
  auto parent = platform::read_process(rec.ppid);
  return parent && parent->comm == "systemd";
}

// The first match wins, so the order matters. Critical comes first because describe derives both
// the critical and shutdownable flags from this type; a file manager with open windows stays
// FileManager rather than MainWindow. The service check comes last and is the one that reads
// another process's record.
AppType classify(const ProcessRecord& rec, const std::string& exe_name, const Surroundings& around) {
  if (around.policy.is_critical(rec)) return AppType::Critical;
  if (around.file_manager && !exe_name.empty() && exe_name == *around.file_manager)
    return AppType::FileManager;
  if (has_window(rec.pid, around)) return AppType::MainWindow;
  if (rec.has_terminal) return AppType::Console;
  if (started_by_service_manager(rec)) return AppType::Service;
  return AppType::Unknown;
}

// For example, a comm of "gnome-text-edit" is 15 bytes and begins the executable name
// "gnome-text-editor", so the longer name is shown. A 15-byte comm that does not begin the
// executable's name is kept, as the process may have named itself. The pid is the last resort, so
// the name is never empty.
std::string locker_name(const ProcessRecord& rec, const std::string& exe_name) {
  const std::string comm = trimmed(core::to_valid_utf8(rec.comm));
  // The kernel cuts its names at 15 bytes; the executable's file name then says the whole of it.
  if (comm.size() == 15 && exe_name.starts_with(comm)) return exe_name;
  if (!comm.empty()) return comm;
  if (!exe_name.empty()) return exe_name;
  return "进程 " + std::to_string(rec.pid);
}

PathLocker describe(const ProcessRecord& rec, const Surroundings& around) {
  PathLocker locker;
  locker.pid = static_cast<std::uint32_t>(rec.pid);
  if (rec.exe_path) {
    auto path = trimmed(core::to_valid_utf8(*rec.exe_path));
    if (!path.empty()) locker.image_path = std::move(path);
  }
  const std::string exe_name = locker.image_path ? last_component(*locker.image_path) : std::string();
  locker.name = locker_name(rec, exe_name);
  const AppType type = classify(rec, exe_name, around);
  locker.app_type = app_type_text(type);
  locker.window_title = first_window_title(rec.pid, around);
  // Nothing on Linux promises to start a closed program again.
  locker.restartable = false;
  locker.critical = type == AppType::Critical;
  locker.shutdownable = !locker.critical;
  return locker;
}

// The identities of paths (duplicates once) and, for each path, the index of its identity or -1.
struct Targets {
  std::vector<platform::FileIdentity> identities;
  std::vector<int> of_path;
};

// For paths A, A and a refused one, identities holds A once and of_path is 0, 0, -1. The scan's
// lists are looked up by these indexes, so the order of identities must not change afterwards.
Targets targets_of(const std::vector<std::string>& paths) {
  Targets t;
  for (const auto& path : paths) {
    // A path no command would act on is held by no one: never a reason to close a program.
    auto id = files::path_refusal(path) ? std::nullopt : platform::lockable_identity(path);
    if (!id) {
      t.of_path.push_back(-1);
      continue;
    }
    auto it = std::find(t.identities.begin(), t.identities.end(), *id);
    if (it == t.identities.end()) it = t.identities.insert(t.identities.end(), *id);
    t.of_path.push_back(static_cast<int>(it - t.identities.begin()));
  }
  return t;
}

// An empty outer list counts as free as well.
bool all_free(const std::vector<std::vector<ProcessRecord>>& holders) {
  return std::all_of(holders.begin(), holders.end(), [](const auto& h) { return h.empty(); });
}

// A process to close, held by a pidfd from the moment it was listed: the number may be reused once the
// process ends, the descriptor never is.
struct Target {
  ProcessRecord rec;
  core::UniqueFd pidfd;
  bool exited = false;
};

// Nothing when the process is already gone; an error only when the kernel refuses.
std::expected<std::optional<Target>, std::string> hold(const ProcessRecord& rec) {
  core::UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, rec.pid, 0)));
  if (!fd) {
    if (errno == ESRCH) return std::optional<Target>();
    return std::unexpected(core::os_error_text(errno));
  }
  Target target{rec, std::move(fd)};
  // The pid could have been reused between the scan and the open: then the descriptor names a stranger.
  auto now = platform::read_process(rec.pid);
  // This check has to follow the open: once the descriptor exists it is tied to one process, so a
  // matching start time proves it is the listed one. Checked beforehand, the pid could still
  // change hands before the open. A mismatch gives the empty value, which the caller skips, not an
  // error.
  if (!now || now->start_time != rec.start_time) return std::optional<Target>();
  return std::optional<Target>(std::move(target));
}

// A process that has already ended counts as success, and marking it exited keeps later waits and
// kills from touching it.
std::expected<void, std::string> send_signal(Target& target, int sig) {
  if (::syscall(SYS_pidfd_send_signal, target.pidfd.get(), sig, nullptr, 0) == 0) return {};
  if (errno == ESRCH) {
    target.exited = true;
    return {};
  }
  return std::unexpected(core::os_error_text(errno));
}

// A target gets SIGTERM only when the window request answers false, so a program asked through its
// windows is not signalled as well. The first signal that fails ends the round, leaving later
// targets unasked.
std::expected<void, std::string> ask_to_close(std::vector<Target>& targets) {
  if (targets.empty()) return {};
  const auto windows = platform::x11_client_windows();
  for (auto& target : targets) {
    std::vector<std::uint32_t> own;
    for (const auto& w : windows)
      if (w.pid == target.rec.pid) own.push_back(w.id);
    if (platform::x11_request_close(own)) continue;
    if (auto sent = send_signal(target, SIGTERM); !sent) return sent;
  }
  return {};
}

// Waits up to timeout_ms for one of the targets to end; answers at once when none is left to wait for.
void wait_for_an_exit(std::vector<Target>& targets, int timeout_ms) {
  // fds and watched grow together, so index i in one belongs to index i in the other. The pointers
  // lead into targets, which must not be resized meanwhile.
  std::vector<pollfd> fds;
  std::vector<Target*> watched;
  for (auto& t : targets) {
    if (t.exited) continue;
    // A pidfd turns readable when its process ends, so an event here means an exit.
    fds.push_back({t.pidfd.get(), POLLIN, 0});
    watched.push_back(&t);
  }
  if (fds.empty()) {
    // With no target to watch, the whole timeout is slept. This paces the rescans in
    // close_path_lockers while the remaining holders are ones outside the targets, such as
    // critical processes.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  // A timeout and an interrupted poll both leave the marks as they are; the callers' loops decide
  // whether to wait again.
  if (::poll(fds.data(), fds.size(), timeout_ms) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i)
    if (fds[i].revents != 0) watched[i]->exited = true;
}

// One wake-up may report just one exit, so the time left is worked out anew each round: with 1000
// ms in all and a first exit after 300, the next wait gets 700.
void wait_for_all_exits(std::vector<Target>& targets, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::any_of(targets.begin(), targets.end(), [](const Target& t) { return !t.exited; })) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    wait_for_an_exit(targets, static_cast<int>(left));
  }
}

// The start time is compared along with the pid, so a new process that took over the number is not
// mistaken for the target.
bool still_holds(const Target& target, const std::vector<std::vector<ProcessRecord>>& holders) {
  for (const auto& list : holders)
    for (const auto& rec : list)
      if (rec.pid == target.rec.pid && rec.start_time == target.rec.start_time) return true;
  return false;
}

// Only targets found in the latest scan are killed; one that let go of the paths but still runs is
// spared.
std::expected<void, std::string> kill_holders(std::vector<Target>& targets,
                                              const std::vector<std::vector<ProcessRecord>>& holders) {
  for (auto& target : targets) {
    if (target.exited || !still_holds(target, holders)) continue;
    if (auto sent = send_signal(target, SIGKILL); !sent) return sent;
  }
  wait_for_all_exits(targets, kKillWaitMs);
  return {};
}

}  // namespace

void to_json(core::OrderedJson& j, const PathLocker& locker) {
  j = core::OrderedJson::object();
  j["pid"] = locker.pid;
  j["name"] = locker.name;
  j["app_type"] = locker.app_type;
  j["window_title"] =
      locker.window_title ? core::OrderedJson(*locker.window_title) : core::OrderedJson(nullptr);
  j["image_path"] = locker.image_path ? core::OrderedJson(*locker.image_path) : core::OrderedJson(nullptr);
  j["restartable"] = locker.restartable;
  j["shutdownable"] = locker.shutdownable;
  j["critical"] = locker.critical;
}

void serialize_lockers_field(core::OrderedJson& object, const std::vector<PathLocker>& lockers) {
  auto& list = object["lockers"] = core::OrderedJson::array();
  for (const auto& locker : lockers)
    list.push_back(locker);
}

void to_json(core::OrderedJson& j, const LockedPath& locked) {
  j = core::OrderedJson::object();
  j["path"] = locked.path;
  serialize_lockers_field(j, locked.lockers);
}

void to_json(core::OrderedJson& j, const CloseLockersResult& result) {
  j = core::OrderedJson::object();
  j["released"] = result.released;
  j["targeted"] = result.targeted;
  auto& remaining = j["remaining"] = core::OrderedJson::array();
  for (const auto& locked : result.remaining)
    remaining.push_back(locked);
}

LockerPolicy default_locker_policy() {
  const auto ancestors = platform::ancestor_pids();
  // The ancestors are read once, when the policy is made, and copies of the policy share this one
  // set.
  auto kin = std::make_shared<const std::set<pid_t>>(ancestors.begin(), ancestors.end());
  return {[kin](const ProcessRecord& rec) {
    // The checks on the record and the set come first; serves_display is asked only when they and
    // the names below have not settled it.
    if (rec.pid == 1 || rec.kernel_thread || kin->contains(rec.pid)) return true;
    const std::string_view comm = rec.comm;
    // The user's service manager and session bus: ending them ends the session.
    if (comm == "systemd" || comm.starts_with("dbus-daemon") || comm.starts_with("dbus-broker")) return true;
    return platform::serves_display(rec.pid);
  }};
}

// The outer list matches paths one to one. A refused path, or one without an identity, keeps an
// empty list, and repeated paths each get the same lockers.
std::vector<std::vector<PathLocker>> lockers_per_path(const std::vector<std::string>& paths,
                                                      const LockerPolicy& policy) {
  const Targets targets = targets_of(paths);
  const auto holders = platform::scan_holders(targets.identities);
  std::vector<std::vector<PathLocker>> out(paths.size());
  // With no holders, the window list and the folder handler are not looked up at all.
  if (all_free(holders)) return out;
  const Surroundings around = look_around(policy);
  // A process holding several paths is described once and then copied into each path's list.
  std::map<pid_t, PathLocker> described;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (targets.of_path[i] < 0) continue;
    for (const auto& rec : holders[static_cast<std::size_t>(targets.of_path[i])]) {
      auto it = described.find(rec.pid);
      if (it == described.end()) it = described.emplace(rec.pid, describe(rec, around)).first;
      out[i].push_back(it->second);
    }
  }
  return out;
}

std::vector<PathLocker> find_path_lockers(const std::vector<std::string>& paths, const LockerPolicy& policy) {
  // A process that holds several paths appears once here, and the map's order makes the result
  // ascend by pid.
  std::map<std::uint32_t, PathLocker> by_pid;
  for (auto& list : lockers_per_path(paths, policy))
    for (auto& locker : list)
      by_pid.emplace(locker.pid, std::move(locker));
  std::vector<PathLocker> out;
  out.reserve(by_pid.size());
  for (auto& [pid, locker] : by_pid)
    out.push_back(std::move(locker));
  return out;
}

std::vector<PathLocker> find_path_lockers(const std::vector<std::string>& paths) {
  return find_path_lockers(paths, default_locker_policy());
}

std::expected<CloseLockersResult, std::string> close_path_lockers(const std::vector<std::string>& paths,
                                                                  bool force, const LockerPolicy& policy) {
  const auto start = Clock::now();
  const Targets targets = targets_of(paths);
  auto holders = platform::scan_holders(targets.identities);

  std::map<pid_t, ProcessRecord> distinct;
  for (const auto& list : holders)
    for (const auto& rec : list)
      distinct.emplace(rec.pid, rec);

  CloseLockersResult result;
  // Critical processes are counted too, as are those that turn out to be gone when held, so this
  // can exceed the number of processes asked to close.
  result.targeted = distinct.size();
  std::vector<Target> closing;
  for (const auto& [pid, rec] : distinct) {
    if (policy.is_critical(rec)) continue;
    auto held = hold(rec);
    // All targets are held before the first is asked, so a refusal here returns with no program
    // disturbed.
    if (!held) return std::unexpected(held.error());
    if (*held) closing.push_back(std::move(**held));
  }
  if (auto asked = ask_to_close(closing); !asked) return std::unexpected(asked.error());

  bool killed = false;
  // The first round judges the scan made before anyone was asked; each later one judges the rescan
  // at the end of the loop.
  for (;;) {
    if (all_free(holders)) {
      result.released = true;
      break;
    }
    if (Clock::now() - start > kReleaseWait) {
      // Without force the loop gives up at the first check past the limit. With force that check
      // kills instead, and one more scan then decides: either everything is free or released is
      // false.
      if (!force || killed) {
        result.released = false;
        break;
      }
      // Only processes listed by the first scan can be killed; a holder that turned up later is
      // not in closing.
      if (auto done = kill_holders(closing, holders); !done) return std::unexpected(done.error());
      killed = true;
    } else {
      // An exit cuts the pause short. The rescan follows even if none ended, because a program may
      // close the file and live on.
      wait_for_an_exit(closing, kRoundPauseMs);
    }
    holders = platform::scan_holders(targets.identities);
  }

  // This scans again, so remaining describes the moment after the loop and is worked out
  // independently of released. Paths without holders are left out.
  const auto lockers = lockers_per_path(paths, policy);
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!lockers[i].empty()) result.remaining.push_back({paths[i], lockers[i]});
  return result;
}

}  // namespace kelo::files
