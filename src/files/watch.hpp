#pragma once
// Watching the folders that the windows' panes show, and forwarding their changes as "fs://changed": each
// folder at most once per 350 ms, with one trailing event for the changes that fell inside that gap.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "files/change_channel.hpp"
#include "files/change_throttle.hpp"
#include "framework/ipc.hpp"
#include "platform/folder_watcher.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::files {

inline constexpr std::chrono::milliseconds kChangeForwardGap{350};

struct WatchState {
  std::mutex watcher_mutex;  // held only while watches are added or removed
  std::unique_ptr<platform::FolderWatcher> watcher;

  std::mutex path_mutex;  // guards the fields below
  // The folders each window asked for; a window that asked for none has no entry. The process watches their
  // union. Kept as sets: every change the watcher reports is looked up in them.
  std::map<std::string, std::set<std::string>> folders_of_window;
  // The window instance whose departure clears each label's folders (a label can come back as a new window).
  std::map<std::string, const void*> tracked_window;
  ChangeThrottle throttle{kChangeForwardGap};
};

// The watcher's callback. `now` is the monotonic reading the 350 ms rule is judged by.
void on_watch_event(fw::App& app, ChangeSender& sender, const platform::FolderWatchResult& result,
                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The body of the thread "fs-changed-emit": emits every text received and every trailing event when it
// falls due, until the channel closes.
void forward_changes(fw::App& app, ChangeReceiver& receiver);

// The setup step's share: the channel, the thread "fs-changed-emit", the watcher and WatchState. A watcher
// that cannot be created leaves WatchState unregistered; nothing here fails start-up.
void start_watching(fw::App& app);

// The union of the folders every window asked for, in ascending order.
std::vector<std::string> watched_folders(WatchState& state);

fw::CommandResult cmd_watch_dir(fw::Invocation& inv);
fw::CommandResult cmd_unwatch_dir(fw::Invocation& inv);

}  // namespace kelo::files
