#include "files/dir_sizes.hpp"

#include <sys/stat.h>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include "core/errors.hpp"
#include "core/now_ms.hpp"
#include "core/real_path.hpp"
#include "files/dir_reader.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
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

// The folder a path names, without the separators and "." segments at its end that name the same one.
std::string_view clean_tail(std::string_view path) {
  for (;;) {
    if (path.size() > 1 && path.back() == '/')
      path.remove_suffix(1);
    else if (path.size() > 2 && path.ends_with("/."))
      path.remove_suffix(2);
    else
      return path;
  }
}

// Each folder holding the path, nearest first, up to "/" for an absolute path.
template <typename Fn>
void for_each_holder(std::string_view path, Fn&& fn) {
  while (path.size() > 1) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return;
    path = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    if (fn(path)) return;
  }
}

// The item's place: its folder resolved (once for all the items of a write in one folder), its name kept.
std::string item_location(const std::string& path, std::unordered_map<std::string, std::string>& folders) {
  const auto name = last_component(path);
  if (!name) return core::real_path(path).value_or(std::string(clean_tail(path)));
  const std::string folder = parent_of(path);
  auto found = folders.find(folder);
  if (found == folders.end()) {
    auto real = core::real_path(folder.empty() ? "." : folder);
    // A folder that is not there (yet) is placed by the folders above it that are.
    std::string place = real ? std::move(*real) : folder.empty() ? folder : item_location(folder, folders);
    found = folders.emplace(folder, std::move(place)).first;
  }
  return join_path(found->second, *name);
}

void add_location(DirSizeTouch& touch, std::string location) {
  for_each_holder(location, [&](std::string_view holder) { return !touch.above.emplace(holder).second; });
  touch.at.insert(std::move(location));
}

}  // namespace

bool DirSizeTouch::overlaps(const std::string& folder) const {
  const std::string_view clean = clean_tail(folder);
  if (at.contains(clean) || above.contains(clean)) return true;
  bool below = false;
  for_each_holder(clean, [&](std::string_view holder) { return below = at.contains(holder); });
  return below;
}

DirSizeTouch dir_size_touch(const std::string& into, const std::vector<std::string>& items) {
  DirSizeTouch touch;
  std::unordered_map<std::string, std::string> folders;
  if (!into.empty()) {
    add_location(touch, item_location(into, folders));
    if (auto real = core::real_path(into)) add_location(touch, std::move(*real));
  }
  for (const auto& item : items)
    add_location(touch, item_location(item, folders));
  return touch;
}

std::optional<DirSize> DirSizeCache::fresh(const std::string& path, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(path);
  if (it == index_.end() || now_ms - it->second->computed_ms >= kDirSizeFreshMs) return std::nullopt;
  order_.splice(order_.begin(), order_, it->second);
  return it->second->size;
}

std::size_t DirSizeCache::size() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

DirSizeCache::Measurement::Measurement(DirSizeCache& cache, std::string path)
    : cache_(cache), path_(std::move(path)) {
  // Resolved before the walk: what a write of it names is where the walk reads.
  real_ = core::real_path(path_).value_or(path_);
  std::lock_guard lock(cache_.mutex_);
  started_ = cache_.epoch_;
  cache_.measuring_.insert(started_);
}

DirSizeCache::Measurement::~Measurement() {
  std::lock_guard lock(cache_.mutex_);
  cache_.end_measurement_locked(started_);
}

bool DirSizeCache::Measurement::keep(DirSize size, std::int64_t now_ms) {
  std::lock_guard lock(cache_.mutex_);
  const auto touched = [&](const Touch& touch) { return touch->overlaps(real_) || touch->overlaps(path_); };
  for (const auto& [start, touch] : cache_.writing_)
    if (touched(touch)) return false;
  for (const auto& [end, touch] : cache_.ended_)
    if (end > started_ && touched(touch)) return false;
  if (auto it = cache_.index_.find(path_); it != cache_.index_.end()) {
    it->second->real = real_;
    it->second->size = size;
    it->second->computed_ms = now_ms;
    cache_.order_.splice(cache_.order_.begin(), cache_.order_, it->second);
    return true;
  }
  cache_.order_.push_front(Slot{path_, real_, size, now_ms});
  cache_.index_.emplace(path_, cache_.order_.begin());
  while (cache_.order_.size() > cache_.capacity_) {
    cache_.index_.erase(cache_.order_.back().path);
    cache_.order_.pop_back();
  }
  return true;
}

void DirSizeCache::end_measurement_locked(std::uint64_t started) {
  measuring_.erase(measuring_.find(started));
  // An end that every walk under way began after can no longer refuse any of them.
  const std::uint64_t oldest = measuring_.empty() ? epoch_ : *measuring_.begin();
  std::erase_if(ended_, [&](const auto& ended) { return ended.first <= oldest; });
}

void DirSizeCache::drop_touched_locked(const DirSizeTouch& touch) {
  for (auto it = order_.begin(); it != order_.end();) {
    if (touch.overlaps(it->real) || (it->path != it->real && touch.overlaps(it->path))) {
      index_.erase(it->path);
      it = order_.erase(it);
    } else {
      ++it;
    }
  }
}

std::uint64_t DirSizeCache::begin_write(DirSizeTouch touch) {
  auto shared = std::make_shared<const DirSizeTouch>(std::move(touch));
  std::lock_guard lock(mutex_);
  const std::uint64_t write = ++epoch_;
  drop_touched_locked(*shared);
  writing_.emplace(write, std::move(shared));
  return write;
}

void DirSizeCache::end_write(std::uint64_t write) {
  std::lock_guard lock(mutex_);
  auto it = writing_.find(write);
  if (it == writing_.end()) return;
  Touch touch = std::move(it->second);
  writing_.erase(it);
  ++epoch_;
  drop_touched_locked(*touch);
  // Only a walk under way now can have begun before this end.
  if (!measuring_.empty()) ended_.emplace_back(epoch_, std::move(touch));
}

DirSizeWrite::DirSizeWrite(fw::App& app, const std::string& into, const std::vector<std::string>& items) {
  if (auto* state = app.try_state<DirSizeState>()) {
    cache_ = &state->cache;
    write_ = cache_->begin_write(dir_size_touch(into, items));
  }
}

void DirSizeWrite::end() {
  if (cache_) cache_->end_write(write_);
  cache_ = nullptr;
}

core::OrderedJson write_dir_size_results(const std::vector<DirSizeResult>& results) {
  core::OrderedJson out = core::OrderedJson::array();
  for (const auto& r : results) {
    if (r.error)
      out.push_back(core::OrderedJson{{"path", r.path}, {"error", *r.error}});
    else
      out.push_back(core::OrderedJson{{"path", r.path}, {"bytes", r.bytes}, {"file_count", r.file_count}});
  }
  return out;
}

std::expected<DirSize, int> dir_size_walk(const std::string& folder, const std::function<bool()>& stop) {
  if (const int refused = path_refusal(folder)) return std::unexpected(refused);
  auto opened = DirReader::open(folder);
  if (!opened) return std::unexpected(opened.error());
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
    const std::function<void(const std::vector<DirSizeResult>&)>& progress, bool anew) {
  const std::uint64_t mine = state.generation.fetch_add(1) + 1;
  state.cancel.store(false);
  // cancel_dir_sizes moves the generation on as well, so the generation alone says whether this call still
  // counts; reading the flag too would let a cancel that lands just after this call started stop it.
  const auto stop = [&] { return state.generation.load() != mine; };
  std::vector<DirSizeResult> results;
  // A path asked for twice is walked once, also when the walk was not kept or the cache is not asked.
  std::unordered_map<std::string, DirSizeResult> walked;
  for (const auto& path : paths) {
    if (stop()) break;
    if (auto found = walked.find(path); found != walked.end()) {
      results.push_back(found->second);
      continue;
    }
    if (auto known = anew ? std::nullopt : state.cache.fresh(path, core::now_ms())) {
      results.push_back({path, known->bytes, known->file_count});
      continue;
    }
    DirSizeCache::Measurement measurement(state.cache, path);
    const auto size = dir_size_walk(path, stop);
    if (stop()) break;
    DirSizeResult result{.path = path};
    if (size) {
      measurement.keep(*size, core::now_ms());
      result.bytes = size->bytes;
      result.file_count = size->file_count;
    } else {
      // Not kept: the folder may be there, or readable, by the next request.
      result.error = "无法读取目录 " + path + ": " + core::os_error_text(size.error());
    }
    walked.emplace(path, result);
    results.push_back(std::move(result));
    progress(results);
  }
  return results;
}

fw::CommandResult cmd_calc_dir_sizes(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  auto fresh = args.opt<bool>("fresh");
  if (!args) return args.failure();
  fw::App& app = *inv.app;
  auto results = calc_dir_sizes_blocking(
      app.state<DirSizeState>(), paths,
      [&](const auto& so_far) { fw::emit(app, "dirsize://progress", write_dir_size_results(so_far)); },
      fresh.value_or(false));
  return write_dir_size_results(results);
}

fw::CommandResult cmd_cancel_dir_sizes(fw::Invocation& inv) {
  auto& state = inv.app->state<DirSizeState>();
  state.generation.fetch_add(1);
  state.cancel.store(true);
  return nullptr;
}

}  // namespace kelo::files
