#include "files/name_search.hpp"

#include <sys/stat.h>
#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/utf8.hpp"
#include "files/dir_reader.hpp"
#include "files/entry.hpp"
#include "files/lower_case.hpp"
#include "files/path_check.hpp"
#include "framework/args.hpp"

namespace kelo::files {

namespace {

struct Search {
  std::string query;  // lower-cased
  std::uint64_t limit;
  bool skip_hidden;
  std::uint64_t root_device = 0;
  std::vector<SearchHit> hits;
  bool full() const { return hits.size() >= limit; }
};

std::string joined(const std::string& folder, const char* name) {
  std::string path = folder;
  if (path.empty() || (path.back() != '/')) path.push_back('/');
  path.append(name);
  return path;
}

void walk(Search& search, DirReader& folder, const std::string& folder_path, int depth) {
  if (depth > kSearchMaxDepth || search.full()) return;
  std::vector<std::string> subfolders;
  while (const char* raw = folder.next()) {
    if (search.skip_hidden && raw[0] == '.') continue;
    const EntryKind kind = folder.kind_of_current();
    const std::string name = core::to_valid_utf8(raw);
    if (lower_full(name).find(search.query) != std::string::npos) {
      struct stat own {};
      // The entry is described as itself: a link is neither a folder nor sized by what it leads to.
      if (folder.own_status(raw, own)) {
        const bool is_dir = S_ISDIR(own.st_mode);
        const bool sized = S_ISREG(own.st_mode);
        search.hits.push_back({name, core::to_valid_utf8(joined(folder_path, raw)), is_dir,
                               sized ? static_cast<std::uint64_t>(own.st_size) : 0, modified_ms_of(own)});
        if (search.full()) return;
      }
    }
    if (kind == EntryKind::Folder) subfolders.emplace_back(raw);
  }
  for (const auto& name : subfolders) {
    if (search.full()) return;
    auto sub = DirReader::open_at(folder, name.c_str());
    if (!sub || !sub->stays_on(search.root_device)) continue;
    walk(search, *sub, joined(folder_path, name.c_str()), depth + 1);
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
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(bytes, begin, prev, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::vector<SearchHit> search_names(const std::string& root, const std::string& query, std::uint64_t limit,
                                    bool skip_hidden) {
  Search search{lower_full(core::to_valid_utf8(trim_white_space(query))), std::min(limit, kSearchMaxLimit),
                skip_hidden};
  if (search.query.empty() || search.limit == 0 || path_refusal(root)) return {};
  auto top = DirReader::open(root);
  if (!top) return {};
  search.root_device = top->device();
  walk(search, *top, root, 0);
  return std::move(search.hits);
}

fw::CommandResult search_files(fw::Invocation& inv) {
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
