#include "files/watch.hpp"

#include <system_error>
#include <thread>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "files/path_check.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/events.hpp"
#include "framework/runtime.hpp"

namespace kelo::files {

void on_watch_event(fw::App& app, ChangeSender& sender, const platform::FolderWatchResult& result,
                    std::chrono::steady_clock::time_point now) {
  if (!result) return;
  WatchState* state = app.try_state<WatchState>();
  if (!state) return;
  std::string payload;
  {
    std::lock_guard lock(state->path_mutex);
    if (state->last_forward && now - *state->last_forward < kChangeForwardGap) return;
    state->last_forward = now;
    payload = result->paths.empty() ? state->path : core::to_valid_utf8(result->paths.front());
  }
  sender.try_send(std::move(payload));
}

void forward_changes(fw::App& app, ChangeReceiver& receiver) {
  while (auto path = receiver.receive())
    fw::emit(app, "fs://changed", core::OrderedJson(std::move(*path)));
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

namespace {

std::string copy_path(WatchState& state) {
  std::lock_guard lock(state.path_mutex);
  return state.path;
}

void store_path(WatchState& state, std::string path) {
  std::lock_guard lock(state.path_mutex);
  state.path = std::move(path);
}

}  // namespace

fw::CommandResult cmd_watch_dir(fw::Invocation& inv) {
  fw::Args args(inv);
  auto path = args.req<std::string>("path");
  if (!args) return args.failure();
  WatchState* state = inv.app->try_state<WatchState>();
  if (!state) return std::unexpected("监视器未初始化");
  if (const int refused = path_refusal(path)) return std::unexpected(core::os_error_text(refused));
  const std::string previous = copy_path(*state);
  std::expected<void, std::string> watched;
  {
    std::lock_guard lock(state->watcher_mutex);
    if (!previous.empty()) (void)state->watcher->unwatch(previous);
    watched = state->watcher->watch(path);
  }
  store_path(*state, path);
  if (!watched) return std::unexpected(watched.error());
  return nullptr;
}

fw::CommandResult cmd_unwatch_dir(fw::Invocation& inv) {
  WatchState* state = inv.app->try_state<WatchState>();
  if (!state) return nullptr;
  const std::string previous = copy_path(*state);
  {
    std::lock_guard lock(state->watcher_mutex);
    if (!previous.empty()) (void)state->watcher->unwatch(previous);
  }
  store_path(*state, {});
  return nullptr;
}

}  // namespace kelo::files
