#include "files/dir_sizes.hpp"

#include <sys/stat.h>
#include <limits>

#include "core/now_ms.hpp"
#include "files/dir_reader.hpp"
#include "files/path_check.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/events.hpp"

namespace kelo::files {

namespace {

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

void walk_folder(DirReader& folder, std::uint64_t root_device, const std::function<bool()>& stop,
                 DirSize& sum) {
  std::vector<std::string> subfolders;
  while (const char* name = folder.next()) {
    if (stop()) return;
    switch (folder.kind_of_current()) {
      case EntryKind::Folder:
        subfolders.emplace_back(name);
        break;
      case EntryKind::File: {
        struct stat st {};
        // A name that is gone (or was swapped) since it was listed is passed over like an unreadable entry.
        if (!folder.own_status(name, st) || !S_ISREG(st.st_mode)) break;
        sum.bytes = add_saturating(sum.bytes, static_cast<std::uint64_t>(st.st_size));
        ++sum.file_count;
        break;
      }
      case EntryKind::Link:
      case EntryKind::Other:
        break;
    }
  }
  for (const auto& name : subfolders) {
    if (stop()) return;
    auto sub = DirReader::open_at(folder, name.c_str());
    if (!sub || !sub->stays_on(root_device)) continue;
    walk_folder(*sub, root_device, stop, sum);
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
  DirSize sum;
  if (path_refusal(folder)) return sum;
  auto root = DirReader::open(folder);
  if (!root) return sum;
  walk_folder(*root, root->device(), stop, sum);
  return sum;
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

fw::CommandResult calc_dir_sizes(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  if (!args) return args.failure();
  fw::App& app = *inv.app;
  auto results = calc_dir_sizes_blocking(app.state<DirSizeState>(), paths, [&](const auto& so_far) {
    fw::emit(app, "dirsize://progress", write_dir_size_results(so_far));
  });
  return write_dir_size_results(results);
}

fw::CommandResult cancel_dir_sizes(fw::Invocation& inv) {
  auto& state = inv.app->state<DirSizeState>();
  state.generation.fetch_add(1);
  state.cancel.store(true);
  return nullptr;
}

}  // namespace kelo::files
