#include "files/watch.hpp"

#include <algorithm>
#include <set>
#include <system_error>
#include <thread>

#include "core/errors.hpp"
#include "files/path_check.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/events.hpp"
#include "framework/runtime.hpp"
#include "framework/windows.hpp"

namespace kelo::files {

namespace {

std::set<std::string> union_locked(const WatchState& state) {
  std::set<std::string> all;
  for (const auto& [label, folders] : state.folders_of_window)
    all.insert(folders.begin(), folders.end());
  return all;
}

void emit_change(fw::App& app, std::string path) {
  fw::emit(app, "fs://changed", core::OrderedJson(std::move(path)));
}

}  // namespace

void on_watch_event(fw::App& app, ChangeSender& sender, const platform::FolderWatchResult& result,
                    std::chrono::steady_clock::time_point now) {
  if (!result) return;
  WatchState* state = app.try_state<WatchState>();
  if (!state) return;
  // Each forward: the folder it counts for and the text the pages get.
  std::vector<std::pair<std::string, std::string>> forwards;
  bool owed = false;
  {
    std::lock_guard lock(state->path_mutex);
    // A change that names no watched path (the system lost track) concerns every watched folder.
    std::vector<std::string> folders;
    if (result->watched.empty()) {
      const std::set<std::string> watched = union_locked(*state);
      folders.assign(watched.begin(), watched.end());
    } else if (std::ranges::any_of(state->folders_of_window, [&](const auto& window) {
                 return window.second.contains(result->watched);
               })) {
      folders.push_back(result->watched);
    }
    const bool named = !result->watched.empty() && !result->paths.empty();
    for (const auto& folder : folders) {
      std::string payload = named ? result->paths.front() : folder;
      if (state->throttle.offer(folder, payload, now))
        forwards.emplace_back(folder, std::move(payload));
      else
        owed = true;
    }
  }
  for (auto& [folder, payload] : forwards) {
    if (sender.try_send(payload)) continue;
    // The forwarding thread has not taken the previous text yet: this change comes as the trailing event.
    std::lock_guard lock(state->path_mutex);
    state->throttle.owe(folder, payload);
    owed = true;
  }
  if (owed) sender.poke();
}

void forward_changes(fw::App& app, ChangeReceiver& receiver) {
  for (;;) {
    std::optional<std::chrono::steady_clock::time_point> due;
    if (WatchState* state = app.try_state<WatchState>()) {
      std::lock_guard lock(state->path_mutex);
      due = state->throttle.next_due();
    }
    Received got = receiver.receive_until(due);
    if (got.text) emit_change(app, std::move(*got.text));
    if (got.closed) return;
    std::vector<std::string> trailing;
    if (WatchState* state = app.try_state<WatchState>()) {
      std::lock_guard lock(state->path_mutex);
      trailing = state->throttle.take_due(std::chrono::steady_clock::now());
    }
    for (auto& text : trailing)
      emit_change(app, std::move(text));
  }
}

void start_watching(fw::App& app) {
  auto [sender, receiver] = make_change_channel();
  try {
    std::thread([&app, receiver = std::shared_ptr<ChangeReceiver>(std::move(receiver))] {
      fw::name_this_thread("fs-changed-emit");
      forward_changes(app, *receiver);
    }).detach();
  } catch (const std::system_error&) {
    // Start-up goes on; the receiving end is gone with the thread, so every change offered is dropped.
  }
  auto watcher = platform::FolderWatcher::create(
      [&app, sender](const platform::FolderWatchResult& result) { on_watch_event(app, *sender, result); });
  if (!watcher) return;
  auto state = std::make_shared<WatchState>();
  state->watcher = std::move(*watcher);
  app.manage(std::move(state));
}

std::vector<std::string> watched_folders(WatchState& state) {
  std::lock_guard lock(state.path_mutex);
  const std::set<std::string> all = union_locked(state);
  return {all.begin(), all.end()};
}

namespace {

// The window's folders become `folders`; the process then watches the union of every window's folders.
// Answers the outcome of watching `reported` when that folder had no live watch yet.
std::expected<void, std::string> set_window_folders(WatchState& state, const std::string& label,
                                                    std::vector<std::string> folders,
                                                    const std::string& reported = {}) {
  std::set<std::string> before;
  std::set<std::string> after;
  {
    std::lock_guard lock(state.path_mutex);
    before = union_locked(state);
    if (folders.empty())
      state.folders_of_window.erase(label);
    else
      state.folders_of_window[label] = {std::make_move_iterator(folders.begin()),
                                        std::make_move_iterator(folders.end())};
    after = union_locked(state);
    for (const auto& folder : before)
      if (!after.contains(folder)) state.throttle.forget(folder);
  }
  std::expected<void, std::string> outcome;
  std::lock_guard lock(state.watcher_mutex);
  for (const auto& folder : before)
    if (!after.contains(folder)) (void)state.watcher->unwatch(folder);
  // A folder whose watch failed, or that was removed and came back, is watched again whenever it is asked
  // for.
  for (const auto& folder : after) {
    if (state.watcher->is_watching(folder)) continue;
    auto watched = state.watcher->watch(folder);
    if (folder == reported) outcome = std::move(watched);
  }
  return outcome;
}

// The folders of a window go with it: its page can no longer say that it stopped showing them.
void follow_window(fw::App& app, WatchState& state, const std::string& label) {
  auto window = app.windows().get(label);
  if (!window) return;
  const void* identity = window.get();
  {
    std::lock_guard lock(state.path_mutex);
    const void*& tracked = state.tracked_window[label];
    if (tracked == identity) return;
    tracked = identity;
  }
  window->add_destroy_handler([&app, label, identity] {
    WatchState* current = app.try_state<WatchState>();
    if (!current) return;
    {
      std::lock_guard lock(current->path_mutex);
      auto it = current->tracked_window.find(label);
      if (it == current->tracked_window.end() || it->second != identity) return;
      current->tracked_window.erase(it);
    }
    (void)set_window_folders(*current, label, {});
  });
}

}  // namespace

fw::CommandResult cmd_watch_dir(fw::Invocation& inv) {
  fw::Args args(inv);
  auto path = args.req<std::string>("path");
  auto more = args.opt<std::vector<std::string>>("paths");
  if (!args) return args.failure();
  WatchState* state = inv.app->try_state<WatchState>();
  if (!state) return std::unexpected("监视器未初始化");
  if (const int refused = path_refusal(path)) return std::unexpected(core::os_error_text(refused));
  std::vector<std::string> folders{path};
  for (auto& folder : more.value_or(std::vector<std::string>{})) {
    if (folder.empty() || path_refusal(folder) || std::ranges::find(folders, folder) != folders.end())
      continue;
    folders.push_back(std::move(folder));
  }
  follow_window(*inv.app, *state, inv.label);
  auto watched = set_window_folders(*state, inv.label, std::move(folders), path);
  if (!watched) return std::unexpected(watched.error());
  return nullptr;
}

fw::CommandResult cmd_unwatch_dir(fw::Invocation& inv) {
  WatchState* state = inv.app->try_state<WatchState>();
  if (!state) return nullptr;
  (void)set_window_folders(*state, inv.label, {});
  return nullptr;
}

}  // namespace kelo::files
