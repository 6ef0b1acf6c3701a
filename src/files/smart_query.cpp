#include "files/smart_query.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/json_duplicates.hpp"
#include "core/now_ms.hpp"
#include "files/dir_reader.hpp"
#include "files/lower_case.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "framework/args.hpp"
#include "platform/recent_files.hpp"

namespace kelo::files {

namespace {

bool limits_reached(const SmartMatcher& m) {
  return m.visited >= kSmartMaxVisited || m.results.size() >= kSmartMaxResults;
}

std::string canonical_key(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

void smart_match_entry(SmartMatcher& m, const std::string& path) {
  auto entry = fs_entry_from_path(path);
  if (!entry || entry->hidden) return;
  if (!m.seen.insert(canonical_key(path)).second) return;
  if (smart_rule_matches(m, *entry)) m.results.push_back(std::move(*entry));
}

void smart_walk(SmartMatcher& m, DirReader& folder, const std::string& folder_path, std::uint64_t root_device,
                int depth) {
  if (limits_reached(m) || depth > kSmartMaxDepth) return;
  while (const char* name = folder.next()) {
    if (limits_reached(m)) return;
    ++m.visited;
    const std::string path = join_path(folder_path, name);
    const EntryKind kind = folder.kind_of_current();
    smart_match_entry(m, path);
    // A link is never entered, also when it leads to a folder; nor is another file system.
    if (kind != EntryKind::Folder || !m.recursive) continue;
    auto sub = DirReader::open_at(folder, name);
    if (sub && sub->stays_on(root_device)) smart_walk(m, *sub, path, root_device, depth + 1);
  }
}

// Newest first; equal times by the lower-cased names in byte order.
template <typename T, typename Time, typename Entry>
void sort_newest_first(std::vector<T>& items, Time time_of, Entry entry_of) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    keys.emplace_back(lower_full(entry_of(items[i]).name), i);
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
      if (auto folder = DirReader::open(root)) smart_walk(m, *folder, root, folder->device(), 0);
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

fw::CommandResult smart_query(fw::Invocation& inv) {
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
