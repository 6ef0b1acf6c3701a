#pragma once
// Watching the one folder that the active pane shows, and forwarding its changes as "fs://changed" at most
// once per 350 ms.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "files/change_channel.hpp"
#include "framework/ipc.hpp"
#include "platform/folder_watcher.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::files {

inline constexpr std::chrono::milliseconds kChangeForwardGap{350};

struct WatchState {
  std::mutex watcher_mutex;  // held only while a watch is added or removed
  std::unique_ptr<platform::FolderWatcher> watcher;

  std::mutex path_mutex;  // guards the two fields below
  std::string path;       // as the caller sent it; empty when nothing is watched
  // Empty until the first change is forwarded (a clock reading "60 s ago" could underflow near boot).
  std::optional<std::chrono::steady_clock::time_point> last_forward;
};

// The watcher's callback. `now` is the monotonic reading the 350 ms rule is judged by.
void on_watch_event(fw::App& app, ChangeSender& sender, const platform::FolderWatchResult& result,
                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The body of the thread "fs-changed-emit": emits every text received until the channel closes.
void forward_changes(fw::App& app, ChangeReceiver& receiver);

// The setup step's share: the channel, the thread "fs-changed-emit", the watcher and WatchState. A watcher
// that cannot be created leaves WatchState unregistered; nothing here fails start-up.
void start_watching(fw::App& app);

fw::CommandResult cmd_watch_dir(fw::Invocation& inv);
fw::CommandResult cmd_unwatch_dir(fw::Invocation& inv);

}  // namespace kelo::files
