#include "platform/folder_watcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/errors.hpp"
#include "core/unique_fd.hpp"

namespace kelo::platform {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

using Clock = std::chrono::steady_clock;

bool watchable(const std::string& abs) {
  struct stat st {};
  return !abs.empty() && ::stat(abs.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
}

std::string absolute_of(const std::string& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.string();
}

}  // namespace

struct FolderWatcher::Impl {
  core::UniqueFd inotify;
  core::UniqueFd wake;
  FolderWatchCallback callback;
  struct Watched {
    std::string abs;    // what the changes' paths start with
    std::string given;  // as the caller named it
  };
  mutable std::mutex mutex;  // guards the maps; the thread reads them, watch/unwatch change them
  std::unordered_map<int, Watched> path_of_wd;
  std::unordered_map<std::string, int> wd_of_path;
  // Paths asked for without a live watch, by their absolute form: each is watched once it exists (again),
  // and that is reported as a change of it, so that a folder removed and made again is followed anew.
  // Ordered, so that the looking goes round them from where it stopped, whatever came or went meanwhile.
  std::map<std::string, std::string> missing;
  // The one timer they are all looked for on: the last path looked at, the gap before the next look and
  // when that is due.
  std::string looked_up_to;
  std::chrono::milliseconds look_gap = kMissingLook.shortest_gap;
  Clock::time_point next_look{};
  std::atomic<bool> stopping{false};
  std::thread thread;

  ~Impl() {
    if (thread.joinable()) {
      stopping = true;
      nudge();
      thread.join();
    }
  }

  // Wakes the thread: to end, or to look for a path that went missing.
  void nudge() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake.get(), &one, sizeof one);
  }

  // A path without a live watch is looked for from now on; answers whether it is new to the looking. A new
  // one is looked for soon: what went missing a moment ago is the likeliest to come back.
  bool note_missing(const std::string& abs, const std::string& given) {
    const bool was_idle = missing.empty();
    if (!missing.emplace(abs, given).second) return false;
    look_gap = kMissingLook.shortest_gap;
    const auto soon = Clock::now() + look_gap;
    next_look = was_idle ? soon : std::min(next_look, soon);
    return true;
  }

  int poll_timeout() const {
    std::lock_guard lock(mutex);
    if (missing.empty()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_look - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }

  // One tick of the timer, when it is due: looks at the next few missing paths in turn, watches those that
  // exist by now and reports each as changed. A tick that finds none waits twice as long for the next one,
  // up to the longest gap; one that finds some goes back to the shortest, since the rest of a drive that is
  // plugged in again follows.
  void look_for_missing() {
    std::vector<FolderChange> back;
    {
      std::lock_guard lock(mutex);
      const auto now = Clock::now();
      if (missing.empty() || now < next_look) return;
      auto it = missing.upper_bound(looked_up_to);
      for (std::size_t left = std::min(kMissingLook.per_tick, missing.size()); left > 0 && !missing.empty();
           --left) {
        if (it == missing.end()) it = missing.begin();
        looked_up_to = it->first;
        const std::string& abs = it->first;
        const int wd = watchable(abs) ? ::inotify_add_watch(inotify.get(), abs.c_str(), kWatchMask) : -1;
        if (wd < 0) {
          ++it;
          continue;
        }
        if (auto old = path_of_wd.find(wd); old != path_of_wd.end()) wd_of_path.erase(old->second.abs);
        path_of_wd[wd] = Watched{abs, it->second};
        wd_of_path[abs] = wd;
        back.push_back(FolderChange{{abs}, it->second});
        it = missing.erase(it);
      }
      look_gap = back.empty() ? std::min(look_gap * 2, kMissingLook.longest_gap) : kMissingLook.shortest_gap;
      next_look = now + look_gap;
    }
    for (auto& change : back)
      callback(change);
  }

  void run() {
    ::pthread_setname_np(::pthread_self(), "kelo-watcher");
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, poll_timeout());
      if (ready < 0) {
        if (errno == EINTR) continue;
        callback(std::unexpected(core::last_os_error_text()));
        return;
      }
      if (stopping) return;
      if (fds[1].revents) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t drained = ::read(wake.get(), &count, sizeof count);
      }
      look_for_missing();
      if (!(fds[0].revents & POLLIN)) continue;
      const ssize_t n = ::read(inotify.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        callback(std::unexpected(core::last_os_error_text()));
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        deliver(*ev);
      }
    }
  }

  void deliver(const inotify_event& ev) {
    if (ev.mask & IN_Q_OVERFLOW) {
      callback(FolderChange{});
      return;
    }
    std::string path;
    std::string given;
    {
      std::lock_guard lock(mutex);
      auto it = path_of_wd.find(ev.wd);
      // A watch that was removed (or replaced) still flushes what was queued for it, and the kernel ends
      // every watch with IN_IGNORED; none of that is a change of what is watched now.
      if (it == path_of_wd.end()) return;
      if (ev.mask & IN_IGNORED) {
        // The watched item is gone (the kernel ends its watch): it is looked for until it is back.
        note_missing(it->second.abs, it->second.given);
        wd_of_path.erase(it->second.abs);
        path_of_wd.erase(it);
        return;
      }
      path = it->second.abs;
      given = it->second.given;
      if (ev.mask & IN_MOVE_SELF) {
        // The watch would follow the item to its new place; the path asked for is what is watched, so it
        // is looked for where it was.
        note_missing(it->second.abs, it->second.given);
        wd_of_path.erase(it->second.abs);
        path_of_wd.erase(it);
        ::inotify_rm_watch(inotify.get(), ev.wd);
      }
    }
    if (ev.len > 0 && ev.name[0] != '\0') {
      if (path.empty() || path.back() != '/') path.push_back('/');
      path.append(ev.name);
    }
    callback(FolderChange{{std::move(path)}, std::move(given)});
  }
};

FolderWatcher::FolderWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FolderWatcher::~FolderWatcher() = default;

std::expected<std::unique_ptr<FolderWatcher>, std::string> FolderWatcher::create(
    FolderWatchCallback callback) {
  auto impl = std::make_unique<Impl>();
  impl->callback = std::move(callback);
  impl->inotify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!impl->inotify) return std::unexpected(core::last_os_error_text());
  impl->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl->wake) return std::unexpected(core::last_os_error_text());
  try {
    impl->thread = std::thread([raw = impl.get()] { raw->run(); });
  } catch (const std::system_error& e) {
    return std::unexpected(core::os_error_text(e.code().value()));
  }
  return std::unique_ptr<FolderWatcher>(new FolderWatcher(std::move(impl)));
}

std::expected<void, std::string> FolderWatcher::watch(const std::string& path) {
  const std::string abs = path.empty() ? path : absolute_of(path);
  if (!watchable(abs)) {
    // Not there now: it is watched, and reported, once it is. Asked for again while still away, it keeps
    // its place in the looking.
    bool added = false;
    if (!abs.empty()) {
      std::lock_guard lock(impl_->mutex);
      added = impl_->note_missing(abs, path);
    }
    if (added) impl_->nudge();
    return std::unexpected("监视的路径既不是文件也不是文件夹");
  }
  std::lock_guard lock(impl_->mutex);
  const int wd = ::inotify_add_watch(impl_->inotify.get(), abs.c_str(), kWatchMask);
  if (wd < 0) return std::unexpected(core::last_os_error_text());
  impl_->missing.erase(abs);
  // Two paths to one inode share a watch descriptor: the newest path names its changes.
  if (auto old = impl_->path_of_wd.find(wd); old != impl_->path_of_wd.end())
    impl_->wd_of_path.erase(old->second.abs);
  impl_->path_of_wd[wd] = Impl::Watched{abs, path};
  impl_->wd_of_path[abs] = wd;
  return {};
}

std::expected<void, std::string> FolderWatcher::unwatch(const std::string& path) {
  const std::string abs = absolute_of(path);
  std::lock_guard lock(impl_->mutex);
  const bool was_missing = impl_->missing.erase(abs) > 0;
  auto it = impl_->wd_of_path.find(abs);
  if (it == impl_->wd_of_path.end()) {
    if (was_missing) return {};
    return std::unexpected("该路径没有被监视");
  }
  const int wd = it->second;
  impl_->wd_of_path.erase(it);
  impl_->path_of_wd.erase(wd);
  if (::inotify_rm_watch(impl_->inotify.get(), wd) != 0) return std::unexpected(core::last_os_error_text());
  return {};
}

bool FolderWatcher::is_watching(const std::string& path) const {
  const std::string abs = absolute_of(path);
  std::lock_guard lock(impl_->mutex);
  return impl_->wd_of_path.contains(abs);
}

}  // namespace kelo::platform
