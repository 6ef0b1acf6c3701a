#include "files/name_search.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>

#include "core/text.hpp"
#include "files/dir_reader.hpp"
#include "files/entry.hpp"
#include "files/path_check.hpp"
#include "framework/args.hpp"
#include "framework/work_share.hpp"

namespace kelo::files {

namespace {

std::string joined(const std::string& folder, const char* name) {
  std::string path = folder;
  if (path.empty() || (path.back() != '/')) path.push_back('/');
  path.append(name);
  return path;
}

// One folder of the walk. Its place in the serial order is its key: the positions of its ancestors and of
// itself among their subfolders, so that the order of keys is the order in which one thread would reach the
// folders (a folder's own hits, then those of each subfolder in listing order).
struct SearchFolder {
  std::vector<std::uint32_t> key;
  std::string path;
  // The open folder it is listed in (kept open until it is opened itself, so that it is never reached
  // through a link swapped in since), and its name there.
  std::shared_ptr<const DirReader> parent;
  std::string name;
  bool done = false;
  std::vector<SearchHit> hits;
  std::vector<std::unique_ptr<SearchFolder>> subfolders;
};

struct EarlierFirst {
  bool operator()(const SearchFolder* a, const SearchFolder* b) const { return a->key > b->key; }
};

// The walk, shared by the calling thread and idle workers. Threads take the folder that comes first in the
// serial order, and the walk ends as soon as the first limit hits in that order are all known.
struct Search {
  std::string query;  // lower-cased
  std::uint64_t limit;
  bool skip_hidden;
  std::uint64_t root_device = 0;
  SearchFolder root;
  std::mutex mutex;
  std::condition_variable changed;
  std::priority_queue<SearchFolder*, std::vector<SearchFolder*>, EarlierFirst> pending;
  std::size_t listing = 0;
  std::uint64_t found = 0;
  bool settled = false;

  // Under the mutex: whether the folders read so far already give the first limit hits in serial order.
  bool first_hits_known() const {
    std::uint64_t count = 0;
    std::vector<const SearchFolder*> stack{&root};
    while (!stack.empty()) {
      const SearchFolder* f = stack.back();
      stack.pop_back();
      if (!f->done) return false;
      count += f->hits.size();
      if (count >= limit) return true;
      for (auto it = f->subfolders.rbegin(); it != f->subfolders.rend(); ++it)
        stack.push_back(it->get());
    }
    return true;
  }

  std::vector<SearchHit> first_hits() {
    std::vector<SearchHit> out;
    std::vector<SearchFolder*> stack{&root};
    while (!stack.empty() && out.size() < limit) {
      SearchFolder* f = stack.back();
      stack.pop_back();
      for (auto& hit : f->hits) {
        if (out.size() >= limit) break;
        out.push_back(std::move(hit));
      }
      for (auto it = f->subfolders.rbegin(); it != f->subfolders.rend(); ++it)
        stack.push_back(it->get());
    }
    return out;
  }
};

// Reads one folder: its hits in listing order (no more than the limit: later ones could never be answered)
// and its subfolders, unless they lie deeper than the walk goes.
void list_folder_hits(Search& search, DirReader& folder, SearchFolder& node) {
  const bool descend = node.key.size() < static_cast<std::size_t>(kSearchMaxDepth);
  std::uint32_t position = 0;
  while (const char* raw = folder.next()) {
    if (search.skip_hidden && raw[0] == '.') continue;
    const EntryKind kind = folder.kind_of_current();
    const std::string name = raw;
    if (node.hits.size() < search.limit && core::lower_full(name).find(search.query) != std::string::npos) {
      struct stat own {};
      // The entry is described as itself: a link is neither a folder nor sized by what it leads to.
      if (folder.own_status(raw, own)) {
        const bool is_dir = S_ISDIR(own.st_mode);
        const bool sized = S_ISREG(own.st_mode);
        node.hits.push_back({name, joined(node.path, raw), is_dir,
                             sized ? static_cast<std::uint64_t>(own.st_size) : 0, modified_ms_of(own)});
      }
    }
    if (kind != EntryKind::Folder || !descend) continue;
    auto sub = std::make_unique<SearchFolder>();
    sub->key = node.key;
    sub->key.push_back(position++);
    sub->path = joined(node.path, raw);
    sub->name = raw;
    node.subfolders.push_back(std::move(sub));
  }
}

void finish_folder(Search& search, SearchFolder& node, std::shared_ptr<const DirReader> folder) {
  std::lock_guard lock(search.mutex);
  node.done = true;
  search.found += node.hits.size();
  for (auto& sub : node.subfolders) {
    sub->parent = folder;
    search.pending.push(sub.get());
  }
  if (search.found >= search.limit && search.first_hits_known()) search.settled = true;
  search.changed.notify_all();
}

void work_on(Search& search) {
  for (;;) {
    SearchFolder* node = nullptr;
    {
      std::unique_lock lock(search.mutex);
      search.changed.wait(lock,
                          [&] { return search.settled || !search.pending.empty() || search.listing == 0; });
      if (search.settled || search.pending.empty()) return;
      node = search.pending.top();
      search.pending.pop();
      ++search.listing;
    }
    std::shared_ptr<const DirReader> folder;
    auto opened = DirReader::open_at(*node->parent, node->name.c_str());
    node->parent.reset();
    if (opened && opened->stays_on(search.root_device)) {
      list_folder_hits(search, *opened, *node);
      folder = std::make_shared<const DirReader>(std::move(*opened));
    } else {
      node->subfolders.clear();
    }
    finish_folder(search, *node, std::move(folder));
    std::lock_guard lock(search.mutex);
    --search.listing;
    search.changed.notify_all();
  }
}

}  // namespace

core::OrderedJson to_json(const SearchHit& hit) {
  return core::OrderedJson{{"name", hit.name},
                           {"path", hit.path},
                           {"is_dir", hit.is_dir},
                           {"size", hit.size},
                           {"modified_ms", hit.modified_ms}};
}

std::string trim_white_space(const std::string& text) {
  return std::string(core::trim_white_space(text));
}

std::vector<SearchHit> search_names(const std::string& root, const std::string& query, std::uint64_t limit,
                                    bool skip_hidden) {
  Search search{.query = core::lower_full(trim_white_space(query)),
                .limit = std::min(limit, kSearchMaxLimit),
                .skip_hidden = skip_hidden};
  if (search.query.empty() || search.limit == 0 || path_refusal(root)) return {};
  auto top = DirReader::open(root);
  if (!top) return {};
  search.root_device = top->device();
  search.root.path = root;
  list_folder_hits(search, *top, search.root);
  finish_folder(search, search.root, std::make_shared<const DirReader>(std::move(*top)));
  if (!search.settled && !search.pending.empty())
    fw::share_work(fw::spare_workers(), [&] { work_on(search); });
  return search.first_hits();
}

fw::CommandResult cmd_search_files(fw::Invocation& inv) {
  fw::Args args(inv);
  auto root = args.req<std::string>("root");
  auto query = args.req<std::string>("query");
  auto limit = args.opt<std::uint64_t>("limit");
  auto skip_hidden = args.opt<bool>("skipHidden");
  if (!args) return args.failure();
  core::OrderedJson out = core::OrderedJson::array();
  for (const auto& hit :
       search_names(root, query, limit.value_or(kSearchDefaultLimit), skip_hidden.value_or(true)))
    out.push_back(to_json(hit));
  return out;
}

}  // namespace kelo::files
