#pragma once
// Programs that hold files: which of the user's processes hold a path, and closing them so that a delete or a
// move to the trash can be tried again.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "platform/process_scan.hpp"

namespace kelo::files {

struct PathLocker {
  std::uint32_t pid = 0;
  std::string name;
  std::string app_type;
  std::optional<std::string> window_title;
  std::optional<std::string> image_path;
  bool restartable = false;
  bool shutdownable = true;
  bool critical = false;
};

struct LockedPath {
  std::string path;
  std::vector<PathLocker> lockers;
};

struct CloseLockersResult {
  bool released = true;
  std::uint64_t targeted = 0;
  std::vector<LockedPath> remaining;
};

void to_json(core::OrderedJson& j, const PathLocker& locker);
void to_json(core::OrderedJson& j, const LockedPath& locked);
void to_json(core::OrderedJson& j, const CloseLockersResult& result);

// Sets the member "lockers" of a failure record or of a remaining path.
void serialize_lockers_field(core::OrderedJson& object, const std::vector<PathLocker>& lockers);

// Which processes are never signalled. Tests pass a fake one, so that no real system process is ever at risk.
struct LockerPolicy {
  std::function<bool(const platform::ProcessRecord&)> is_critical;
};

// Critical: pid 1, kernel threads, this process's ancestors, the display server, the user's service manager
// and session bus.
LockerPolicy default_locker_policy();

// The processes holding any of paths, ascending by pid, each once. This process and its web-view helpers are
// never among them; a path that is missing or names a device is held by nobody.
std::vector<PathLocker> find_path_lockers(const std::vector<std::string>& paths);
std::vector<PathLocker> find_path_lockers(const std::vector<std::string>& paths, const LockerPolicy& policy);

// For each path, in order, its holders.
std::vector<std::vector<PathLocker>> lockers_per_path(const std::vector<std::string>& paths,
                                                      const LockerPolicy& policy);

// Asks the holders of paths to close (the window manager's close request, else SIGTERM) and waits about three
// seconds for the paths to come free; with force, holders still there after the wait get SIGKILL. Critical
// processes are counted and listed but never signalled. Blocks for seconds: keep it off the UI thread.
std::expected<CloseLockersResult, std::string> close_path_lockers(const std::vector<std::string>& paths,
                                                                  bool force, const LockerPolicy& policy);

}  // namespace kelo::files
