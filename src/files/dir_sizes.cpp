#include "files/dir_sizes.hpp"

#include <sys/stat.h>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include "core/now_ms.hpp"
#include "files/dir_reader.hpp"
#include "files/path_check.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/events.hpp"
#include "framework/work_share.hpp"

namespace kelo::files {

namespace {

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// A folder still to be listed: its name in a folder that stays open until every such name is opened, so
// that a folder is never reached through a link swapped in since its parent was read.
struct PendingFolder {
  std::shared_ptr<const DirReader> parent;
  std::string name;
};

// One walk shared by the calling thread and idle workers: a stack of folders to list, and the sums. The sum
// does not depend on the order the folders are read in (saturation included), so any thread takes any
// folder.
struct SizeWalk {
  std::uint64_t root_device = 0;
  const std::function<bool()>& stop;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<PendingFolder> pending;
  std::size_t listing = 0;  // folders being read right now, whose subfolders may still come
  bool stopped = false;
  DirSize sum;
};

// Lists one folder into its own sums; every entry but a folder or a link counts as a file, FIFOs, sockets
// and devices included, with the size its own status gives.
void list_sizes(SizeWalk& walk, DirReader& reader, DirSize& sum, std::vector<std::string>& subfolders,
                bool& stopped) {
  while (const char* name = reader.next()) {
    if (walk.stop()) {
      stopped = true;
      return;
    }
    const EntryKind kind = reader.kind_of_current();
    if (kind == EntryKind::Folder) {
      subfolders.emplace_back(name);
      continue;
    }
    if (kind == EntryKind::Link) continue;
    struct stat st {};
    // A name that is gone since it was listed is passed over like an unreadable entry; one swapped for a
    // folder or a link is neither counted nor entered.
    if (!reader.own_status(name, st) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) continue;
    sum.bytes = add_saturating(sum.bytes, S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0);
    ++sum.file_count;
  }
}

void take_listing(SizeWalk& walk, std::shared_ptr<const DirReader> folder, const DirSize& sum,
                  std::vector<std::string>& subfolders, bool stopped) {
  std::lock_guard lock(walk.mutex);
  walk.sum.bytes = add_saturating(walk.sum.bytes, sum.bytes);
  walk.sum.file_count += sum.file_count;
  if (stopped) walk.stopped = true;
  // Pushed last to first, so that a thread taking from the top reads them in listing order.
  for (auto it = subfolders.rbegin(); it != subfolders.rend() && !walk.stopped; ++it)
    walk.pending.push_back({folder, std::move(*it)});
  walk.changed.notify_all();
}

void work_on(SizeWalk& walk) {
  for (;;) {
    PendingFolder next;
    {
      std::unique_lock lock(walk.mutex);
      walk.changed.wait(lock, [&] { return walk.stopped || !walk.pending.empty() || walk.listing == 0; });
      if (walk.stopped || walk.pending.empty()) return;
      next = std::move(walk.pending.back());
      walk.pending.pop_back();
      ++walk.listing;
    }
    DirSize sum;
    std::vector<std::string> subfolders;
    bool stopped = walk.stop();
    std::shared_ptr<const DirReader> folder;
    if (!stopped) {
      auto opened = DirReader::open_at(*next.parent, next.name.c_str());
      next.parent.reset();
      if (opened && opened->stays_on(walk.root_device)) {
        list_sizes(walk, *opened, sum, subfolders, stopped);
        folder = std::make_shared<const DirReader>(std::move(*opened));
      }
    }
    take_listing(walk, std::move(folder), sum, subfolders, stopped);
    std::lock_guard lock(walk.mutex);
    --walk.listing;
    walk.changed.notify_all();
  }
}

}  // namespace

std::optional<DirSize> DirSizeCache::fresh(const std::string& path, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(path);
  if (it == index_.end() || now_ms - it->second->computed_ms >= kDirSizeFreshMs) return std::nullopt;
  order_.splice(order_.begin(), order_, it->second);
  return it->second->size;
}

void DirSizeCache::store(const std::string& path, DirSize size, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(path); it != index_.end()) {
    it->second->size = size;
    it->second->computed_ms = now_ms;
    order_.splice(order_.begin(), order_, it->second);
    return;
  }
  order_.push_front(Slot{path, size, now_ms});
  index_.emplace(path, order_.begin());
  while (order_.size() > capacity_) {
    index_.erase(order_.back().path);
    order_.pop_back();
  }
}

std::size_t DirSizeCache::size() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

core::OrderedJson write_dir_size_results(const std::vector<DirSizeResult>& results) {
  core::OrderedJson out = core::OrderedJson::array();
  for (const auto& r : results)
    out.push_back(core::OrderedJson{{"path", r.path}, {"bytes", r.bytes}, {"file_count", r.file_count}});
  return out;
}

DirSize dir_size_walk(const std::string& folder, const std::function<bool()>& stop) {
  if (path_refusal(folder)) return {};
  auto opened = DirReader::open(folder);
  if (!opened) return {};
  SizeWalk walk{.root_device = opened->device(), .stop = stop};
  DirSize sum;
  std::vector<std::string> subfolders;
  bool stopped = false;
  list_sizes(walk, *opened, sum, subfolders, stopped);
  take_listing(walk, std::make_shared<const DirReader>(std::move(*opened)), sum, subfolders, stopped);
  fw::share_work(walk.pending.empty() ? 0 : fw::spare_workers(), [&] { work_on(walk); });
  return walk.sum;
}

std::vector<DirSizeResult> calc_dir_sizes_blocking(
    DirSizeState& state, const std::vector<std::string>& paths,
    const std::function<void(const std::vector<DirSizeResult>&)>& progress) {
  const std::uint64_t mine = state.generation.fetch_add(1) + 1;
  state.cancel.store(false);
  // cancel_dir_sizes moves the generation on as well, so the generation alone says whether this call still
  // counts; reading the flag too would let a cancel that lands just after this call started stop it.
  const auto stop = [&] { return state.generation.load() != mine; };
  std::vector<DirSizeResult> results;
  for (const auto& path : paths) {
    if (stop()) break;
    if (auto cached = state.cache.fresh(path, core::now_ms())) {
      results.push_back({path, cached->bytes, cached->file_count});
      continue;
    }
    const DirSize size = dir_size_walk(path, stop);
    if (stop()) break;
    state.cache.store(path, size, core::now_ms());
    results.push_back({path, size.bytes, size.file_count});
    progress(results);
  }
  return results;
}

fw::CommandResult cmd_calc_dir_sizes(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  if (!args) return args.failure();
  fw::App& app = *inv.app;
  auto results = calc_dir_sizes_blocking(app.state<DirSizeState>(), paths, [&](const auto& so_far) {
    fw::emit(app, "dirsize://progress", write_dir_size_results(so_far));
  });
  return write_dir_size_results(results);
}

fw::CommandResult cmd_cancel_dir_sizes(fw::Invocation& inv) {
  auto& state = inv.app->state<DirSizeState>();
  state.generation.fetch_add(1);
  state.cancel.store(true);
  return nullptr;
}

}  // namespace kelo::files
