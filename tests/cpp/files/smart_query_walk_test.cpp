// Smart queries read many folders at once; what they answer must be what one thread walking the roots in
// listing order answers: the same entries kept under the 1000-result and 50,000-entry limits, the same one of
// several paths to a file seen first, on trees wide and deep enough that every worker takes part, with links
// to files and folders and a link back to the root (a cycle that must not be followed).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/now_ms.hpp"
#include "files/fs_fixture.hpp"
#include "files/smart_query.hpp"

namespace kelo::files {
namespace {

using test::ScratchDir;

std::vector<std::string> listing_order(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// One thread: each entry in listing order, a folder's entries right after its own; links never entered.
struct SerialQuery {
  SmartMatcher m;
  std::vector<std::string> kept;  // paths, in the order they were kept

  bool full() const { return m.visited >= kSmartMaxVisited || kept.size() >= kSmartMaxResults; }

  void match(const std::string& path) {
    auto entry = fs_entry_from_path(path);
    if (!entry || entry->hidden) return;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!m.seen.insert(real ? std::string(real.get()) : path).second) return;
    if (smart_rule_matches(m, *entry)) kept.push_back(path);
  }

  void walk(const std::string& folder, int depth) {
    if (full() || depth > kSmartMaxDepth) return;
    for (const auto& name : listing_order(folder)) {
      if (full()) return;
      ++m.visited;
      const std::string path = folder + "/" + name;
      match(path);
      struct stat own {};
      if (m.recursive && ::lstat(path.c_str(), &own) == 0 && S_ISDIR(own.st_mode)) walk(path, depth + 1);
    }
  }

  std::vector<std::string> run(const SmartRuleDto& rule) {
    m = compile_smart_rule(rule, core::now_ms());
    for (const auto& root : rule.roots) {
      struct stat st {};
      if (::stat(root.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        walk(root, 0);
      } else {
        match(root);
      }
      if (full()) break;
    }
    return kept;
  }
};

std::string lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The answer must be the serial walk's entries in the answer's own order (newest first, then by name).
void expect_serial_answer(const SmartRuleDto& rule, const std::string& what) {
  const auto expected_kept = SerialQuery{}.run(rule);
  for (int round = 0; round < 3; ++round) {
    const auto got = smart_query_blocking(rule);
    std::map<std::string, const FsEntry*> by_path;
    for (const auto& e : got)
      by_path[e.path] = &e;
    ASSERT_EQ(by_path.size(), got.size()) << what;
    std::set<std::string> expected_set(expected_kept.begin(), expected_kept.end());
    std::set<std::string> got_set;
    for (const auto& [path, e] : by_path)
      got_set.insert(path);
    ASSERT_EQ(got_set, expected_set) << what;
    std::vector<std::string> expected = expected_kept;
    std::ranges::stable_sort(expected, [&](const std::string& a, const std::string& b) {
      const FsEntry& ea = *by_path[a];
      const FsEntry& eb = *by_path[b];
      if (ea.modified_ms != eb.modified_ms) return ea.modified_ms > eb.modified_ms;
      return lower(ea.name) < lower(eb.name);
    });
    std::vector<std::string> got_paths;
    for (const auto& e : got)
      got_paths.push_back(e.path);
    ASSERT_EQ(got_paths, expected) << what;
  }
}

void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

// Three levels of 12 folders, a tenth of them hidden, documents and others; links to files placed beside
// and before what they lead to (so that which path is seen first decides), links to folders, and a link
// back to the root in every top folder.
void fill_wide_tree(const ScratchDir& s) {
  int n = 0;
  for (int a = 0; a < 12; ++a) {
    const std::string da = "t/d" + std::to_string(a);
    for (int b = 0; b < 12; ++b) {
      const std::string db = da + "/" + (b % 10 == 7 ? ".h" : "e") + std::to_string(b);
      for (int c = 0; c < 4; ++c) {
        const std::string dc = db + "/f" + std::to_string(c);
        s.file(dc + "/Match-" + std::to_string(n) + ".txt",
               std::string(static_cast<std::size_t>(n % 97), 'x'));
        s.file(dc + "/other" + std::to_string(n) + ".bin", "y");
        ++n;
      }
      s.link(db + "/f1/to-first", s / (db + "/f0/Match-" + std::to_string(n - 4) + ".txt"));
      s.link(db + "/f0/to-last.txt", s / (db + "/f3/Match-" + std::to_string(n - 1) + ".txt"));
    }
    s.link(da + "/loop", s / "t");
    s.link(da + "/to-folder", s / (da + "/e0"));
  }
  s.file("t/.hidden.txt", "h");
}

TEST(SmartQueryWalk, GivesTheSerialAnswerForEveryRule) {
  ScratchDir s;
  fill_wide_tree(s);
  const std::string root = s / "t";
  struct Case {
    const char* what;
    SmartRuleDto rule;
  };
  const std::vector<Case> cases = {
      {"every file: the result limit ends the walk", {.roots = {root}}},
      {"documents named match",
       {.roots = {root}, .categories = std::vector<std::string>{"document"}, .name_contains = "MATCH"}},
      {"folders", {.roots = {root}, .categories = std::vector<std::string>{"folder"}}},
      {"not recursive", {.roots = {root + "/d3/e2/f1"}, .recursive = false}},
      {"a root inside another, a root that is a file, a missing root",
       {.roots = {root + "/d5", root, root + "/d1/e1/f1/to-first", root + "/missing"},
        .categories = std::vector<std::string>{"document"}}},
  };
  for (const auto& c : cases)
    expect_serial_answer(c.rule, c.what);
}

TEST(SmartQueryWalk, StopsAtTheSameFiftyThousandEntries) {
  ScratchDir s;
  // More entries than a query examines, with few that match, spread so that the limit falls in the middle
  // of the folders.
  for (int d = 0; d < 60; ++d) {
    const std::string dir = s.dir("big/g" + std::to_string(d % 6) + "/d" + std::to_string(d));
    for (int f = 0; f < 900; ++f)
      touch(dir + "/n" + std::to_string(f) + (f % 97 == 3 ? ".zip" : ".dat"));
  }
  const SmartRuleDto rule{.roots = {s / "big"}, .categories = std::vector<std::string>{"archive"}};
  const auto serial = SerialQuery{}.run(rule);
  ASSERT_LT(serial.size(), kSmartMaxResults);
  expect_serial_answer(rule, "the entry limit");
}

}  // namespace
}  // namespace kelo::files
