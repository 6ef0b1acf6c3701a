#pragma once
// Reports changes of watched folders (or files) through a callback on a thread of its own, over inotify.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelo::platform {

// One change: the paths it concerns, absolute (the watched path joined with the entry's name; the watched
// path itself when the change is about it). Empty when the system lost track of what changed (queue
// overflow).
struct FolderChange {
  std::vector<std::string> paths;
  // The watched path the change belongs to, exactly as it was given to watch(); empty when the system lost
  // track of what changed, which concerns every watched path.
  std::string watched;
};

// A change, or an error of the watcher itself.
using FolderWatchResult = std::expected<FolderChange, std::string>;
using FolderWatchCallback = std::function<void(const FolderWatchResult&)>;

// How the paths asked for that have no live watch are looked for: on one timer for all of them, each tick
// looking at no more than per_tick of them, in turn. The gap between ticks doubles from the shortest to the
// longest while none comes back, and is the shortest again when one goes missing or comes back. A path is
// therefore seen back within the longest gap times the ticks a round of them takes.
struct MissingLook {
  std::chrono::milliseconds shortest_gap;
  std::chrono::milliseconds longest_gap;
  std::size_t per_tick;
};
inline constexpr MissingLook kMissingLook{std::chrono::milliseconds(250), std::chrono::seconds(2), 1024};

class FolderWatcher {
 public:
  // Starts the watcher's thread, watching nothing. The callback runs on that thread.
  static std::expected<std::unique_ptr<FolderWatcher>, std::string> create(FolderWatchCallback callback);

  // Stops and joins the thread; the callback is gone once this returns.
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // The entries of a folder (not its subfolders), or a file itself. A relative path counts from the current
  // folder; anything that is neither a folder nor a file is refused. A path that is not there (not yet, or
  // no longer: removed or moved away while watched) is looked for (see MissingLook) until it is, then
  // watched, and its coming is reported as a change of it, until unwatch.
  std::expected<void, std::string> watch(const std::string& path);
  std::expected<void, std::string> unwatch(const std::string& path);
  // Whether the path (made absolute as watch() does) has a live watch; a watched folder that was removed
  // or moved away has none until it is back.
  bool is_watching(const std::string& path) const;

  struct Impl;

 private:
  explicit FolderWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelo::platform
