#include "files/smart_query.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>

#include "core/json_duplicates.hpp"
#include "core/now_ms.hpp"
#include "core/real_path.hpp"
#include "core/text.hpp"
#include "files/dir_reader.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "framework/args.hpp"
#include "framework/work_share.hpp"
#include "platform/recent_files.hpp"

namespace kelo::files {

namespace {

bool limits_reached(const SmartMatcher& m) {
  return m.visited >= kSmartMaxVisited || m.results.size() >= kSmartMaxResults;
}

std::string canonical_key(const std::string& path) {
  auto real = core::real_path(path);
  return real ? std::move(*real) : path;
}

void smart_match_entry(SmartMatcher& m, const std::string& path) {
  auto entry = fs_entry_from_path(path);
  if (!entry || entry->hidden) return;
  if (!m.seen.insert(canonical_key(path)).second) return;
  if (smart_rule_matches(m, *entry)) m.results.push_back(std::move(*entry));
}

struct SmartFolder;

// One directory entry, with everything the walk needs from the file system worked out where it was listed;
// whether it is examined, and kept, is decided later in the walk's order.
struct SmartItem {
  SmartItem() = default;
  SmartItem(SmartItem&&) noexcept = default;
  SmartItem& operator=(SmartItem&&) noexcept = default;
  ~SmartItem();

  bool keyed = false;  // a readable entry that is not hidden: its key joins the seen set
  bool matches = false;
  std::string key;
  std::optional<FsEntry> entry;  // only when it matches
  std::unique_ptr<SmartFolder> sub;
};

// One folder of the walk. Its place in the serial order is its key: the positions of its ancestors and of
// itself among their entries, so that the order of keys is the order in which one thread would list them.
struct SmartFolder {
  std::vector<std::uint32_t> order;
  int depth = 0;
  std::string path;
  // The open folder it is listed in (kept open until it is opened itself, so that it is never reached
  // through a link swapped in since), and its name there.
  std::shared_ptr<const DirReader> parent;
  std::string name;
  bool done = false;
  std::vector<SmartItem> items;
};

SmartItem::~SmartItem() = default;

struct EarlierFirst {
  bool operator()(const SmartFolder* a, const SmartFolder* b) const { return a->order > b->order; }
};

// The walk of one root, shared by the calling thread and idle workers. Threads list the folder that comes
// first in the serial order; the entries are then taken in that order (each folder's entries in listing
// order, a subfolder's right after its own entry), so that the limits and the seen set meet them as one
// thread would, and the walk ends as soon as the limits are reached in that order.
struct SmartWalk {
  SmartMatcher& m;
  std::uint64_t root_device = 0;
  SmartFolder root;
  std::mutex mutex;
  std::condition_variable changed;
  std::priority_queue<SmartFolder*, std::vector<SmartFolder*>, EarlierFirst> pending;
  std::size_t listing = 0;
  bool settled = false;
  std::vector<std::pair<SmartFolder*, std::size_t>> taken;  // where the walk's order has got to

  // No more than the walk could ever examine in one folder.
  void list(DirReader& folder, SmartFolder& node) const {
    const bool descend = m.recursive && node.depth < kSmartMaxDepth;
    while (node.items.size() < kSmartMaxVisited) {
      const char* name = folder.next();
      if (!name) break;
      SmartItem item;
      const std::string path = join_path(node.path, name);
      if (auto entry = fs_entry_from_path(path); entry && !entry->hidden) {
        item.keyed = true;
        item.key = canonical_key(path);
        item.matches = smart_rule_matches(m, *entry);
        if (item.matches) item.entry = std::move(entry);
      }
      // A link is never entered, also when it leads to a folder.
      if (descend && folder.kind_of_current() == EntryKind::Folder) {
        item.sub = std::make_unique<SmartFolder>();
        item.sub->order = node.order;
        item.sub->order.push_back(static_cast<std::uint32_t>(node.items.size()));
        item.sub->depth = node.depth + 1;
        item.sub->path = path;
        item.sub->name = name;
      }
      node.items.push_back(std::move(item));
    }
  }

  // Under the mutex: takes the entries that are known, in the walk's order.
  void take_known() {
    while (!settled) {
      if (taken.empty()) {
        settled = true;
        return;
      }
      auto& [node, next] = taken.back();
      if (!node->done) return;
      if (next == node->items.size()) {
        std::vector<SmartItem>().swap(node->items);
        taken.pop_back();
        continue;
      }
      if (limits_reached(m)) {
        settled = true;
        return;
      }
      SmartItem& item = node->items[next++];
      ++m.visited;
      if (item.keyed && m.seen.insert(std::move(item.key)).second && item.matches)
        m.results.push_back(std::move(*item.entry));
      if (item.sub) taken.emplace_back(item.sub.get(), 0);
    }
  }

  void finish(SmartFolder& node, const std::shared_ptr<const DirReader>& folder) {
    std::lock_guard lock(mutex);
    node.done = true;
    for (auto& item : node.items) {
      if (!item.sub) continue;
      item.sub->parent = folder;
      pending.push(item.sub.get());
    }
    take_known();
    changed.notify_all();
  }

  void work() {
    for (;;) {
      SmartFolder* node = nullptr;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return settled || !pending.empty() || listing == 0; });
        if (settled || pending.empty()) return;
        node = pending.top();
        pending.pop();
        ++listing;
      }
      std::shared_ptr<const DirReader> folder;
      auto opened = DirReader::open_at(*node->parent, node->name.c_str());
      node->parent.reset();
      // Nor is another file system entered.
      if (opened && opened->stays_on(root_device)) {
        list(*opened, *node);
        folder = std::make_shared<const DirReader>(std::move(*opened));
      }
      finish(*node, folder);
      std::lock_guard lock(mutex);
      --listing;
      changed.notify_all();
    }
  }
};

void smart_walk(SmartMatcher& m, const std::string& root) {
  auto top = DirReader::open(root);
  if (!top) return;
  SmartWalk walk{.m = m, .root_device = top->device()};
  walk.root.path = root;
  walk.taken.emplace_back(&walk.root, 0);
  walk.list(*top, walk.root);
  walk.finish(walk.root, std::make_shared<const DirReader>(std::move(*top)));
  if (!walk.settled) fw::share_work(fw::spare_workers(), [&] { walk.work(); });
}

// Newest first; equal times by the lower-cased names in byte order.
template <typename T, typename Time, typename Entry>
void sort_newest_first(std::vector<T>& items, Time time_of, Entry entry_of) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    keys.emplace_back(core::lower_full(entry_of(items[i]).name), i);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    const auto ta = time_of(items[a]), tb = time_of(items[b]);
    if (ta != tb) return ta > tb;
    return keys[a].first < keys[b].first;
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (auto i : order)
    sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

struct RecentItem {
  FsEntry entry;
  std::int64_t recorded_ms;
};

std::vector<FsEntry> recent_source(const SmartRuleDto& rule) {
  SmartMatcher m = compile_smart_rule(rule, core::now_ms());
  auto files = platform::recent_files();
  // Newest first before the cap, so that the cap keeps the most recent files rather than the oldest.
  std::ranges::stable_sort(files, [](const auto& a, const auto& b) { return a.modified_ms > b.modified_ms; });
  std::vector<RecentItem> items;
  for (const auto& file : files) {
    if (items.size() >= kSmartMaxRecent) break;
    struct stat st {};
    if (::stat(file.path.c_str(), &st) != 0) continue;
    if (!m.seen.insert(canonical_key(file.path)).second) continue;
    auto entry = fs_entry_from_path(file.path);
    if (!entry) continue;
    items.push_back({std::move(*entry), file.modified_ms});
  }
  sort_newest_first(
      items, [](const RecentItem& i) { return i.recorded_ms; },
      [](const RecentItem& i) -> const FsEntry& { return i.entry; });
  std::vector<FsEntry> out;
  for (auto& item : items) {
    if (out.size() >= kSmartMaxResults) break;
    if (smart_rule_matches(m, item.entry)) out.push_back(std::move(item.entry));
  }
  return out;
}

}  // namespace

std::vector<FsEntry> smart_query_blocking(const SmartRuleDto& rule) {
  if (rule.source && *rule.source == "recent") return recent_source(rule);
  SmartMatcher m = compile_smart_rule(rule, core::now_ms());
  for (const auto& root : rule.roots) {
    struct stat st {};
    if (path_refusal(root) || ::stat(root.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      smart_walk(m, root);
    } else {
      smart_match_entry(m, root);
    }
    if (limits_reached(m)) break;
  }
  sort_newest_first(
      m.results, [](const FsEntry& e) { return e.modified_ms; },
      [](const FsEntry& e) -> const FsEntry& { return e; });
  if (m.results.size() > kSmartMaxResults) m.results.resize(kSmartMaxResults);
  return std::move(m.results);
}

fw::CommandResult cmd_smart_query(fw::Invocation& inv) {
  fw::Args args(inv);
  auto rule = args.req<SmartRuleDto>("rule");
  if (!args) return args.failure();
  if (!inv.message_text.empty()) {
    if (auto key = core::duplicate_key(inv.message_text, {"args", "rule"}, core::DuplicateScope::AtPointer))
      return std::unexpected("invalid args `rule` for command `smart_query`: duplicate field `" + *key + "`");
  }
  const auto entries = smart_query_blocking(rule);
  return fw::answer_written(inv, [&](std::string& out) { append_fs_entries(out, entries); });
}

}  // namespace kelo::files
