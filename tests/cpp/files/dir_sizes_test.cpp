#include <sys/mount.h>
#include <unistd.h>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "files/dir_sizes.hpp"
#include "files/fs_fixture.hpp"
#include "files/subsystem.hpp"
#include "framework/app.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
      out += buf;
    ::pclose(p);
  }
  return out;
}

// The sum that `du -sb --apparent-size` would give if it counted plain files only, and their number.
std::pair<std::uint64_t, std::uint64_t> find_plain_files(const std::string& dir) {
  const std::string out = run("find '" + dir + "' -xdev -type f -printf '%s\\n'");
  std::uint64_t bytes = 0, count = 0;
  for (std::size_t at = 0; at < out.size();) {
    const auto nl = out.find('\n', at);
    bytes += std::stoull(out.substr(at, nl - at));
    ++count;
    at = nl + 1;
  }
  return {bytes, count};
}

std::uint64_t du_apparent(const std::string& dir) {
  return std::stoull(run("du -sb --apparent-size '" + dir + "'"));
}

// Files of several sizes, hidden ones, links to a file, a folder outside and nowhere, an empty folder.
void fill_tree(const ScratchDir& s, const std::string& root, const std::string& outside) {
  s.file(root + "/a.txt", std::string(1000, 'a'));
  s.file(root + "/.hidden", std::string(37, 'h'));
  s.file(root + "/sub/b.bin", std::string(4096, 'b'));
  s.file(root + "/sub/.cfg/c", std::string(5, 'c'));
  s.dir(root + "/empty");
  s.file(outside + "/big", std::string(100000, 'x'));
  s.link(root + "/sub/to-file", s / (root + "/a.txt"));
  s.link(root + "/to-outside", s / outside);
  s.link(root + "/dangling", s / "nowhere");
}

TEST(DirSizes, SumsPlainFilesLikeFindAndBelowDu) {
  ScratchDir s;
  fill_tree(s, "tree", "outside");
  const auto [bytes, count] = find_plain_files(s / "tree");
  ASSERT_EQ(count, 4u);
  auto size = dir_size_walk(s / "tree", [] { return false; });
  EXPECT_EQ(size.bytes, bytes);
  EXPECT_EQ(size.file_count, count);
  // du adds the folders' and links' own sizes; the linked-to folder outside is in neither.
  EXPECT_LT(size.bytes, du_apparent(s / "tree"));
  EXPECT_LT(du_apparent(s / "tree"), bytes + 100000);
}

TEST(DirSizes, CommandAnswersInOrderAndReportsFreshWalks) {
  test::TestBridge bridge;
  startup(bridge.app());
  ScratchDir s;
  fill_tree(s, "tree", "outside");
  const std::string file = s.file("plain.txt", "12345");

  auto none = bridge.invoke("calc_dir_sizes", {{"paths", Json::array()}});
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.value, Json::array());
  EXPECT_TRUE(bridge.events().empty());

  auto first = bridge.invoke("calc_dir_sizes", {{"paths", {s / "tree", file, s / "missing"}}});
  ASSERT_TRUE(first.ok) << first.error();
  const Json expected = Json::array({Json{{"path", s / "tree"}, {"bytes", 5138}, {"file_count", 4}},
                                     Json{{"path", file}, {"bytes", 0}, {"file_count", 0}},
                                     Json{{"path", s / "missing"}, {"bytes", 0}, {"file_count", 0}}});
  EXPECT_EQ(first.value, expected);
  EXPECT_EQ(write_dir_size_results({{"/p", 1, 2}}).dump(), R"([{"path":"/p","bytes":1,"file_count":2}])");
  auto events = bridge.events();
  ASSERT_EQ(events.size(), 3u);  // one per fresh walk, each with every result so far
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].name, "dirsize://progress");
    EXPECT_EQ(events[i].payload.size(), i + 1);
  }

  // Within 60 s the cache answers without an event, and a path asked twice is walked once.
  bridge.clear_frames();
  s.file("tree/new.txt", "grown");
  const std::string other = s.dir("other");
  auto again = bridge.invoke("calc_dir_sizes", {{"paths", {s / "tree", other, other}}});
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.value[0]["bytes"], 5138);
  EXPECT_EQ(again.value.size(), 3u);
  ASSERT_EQ(bridge.events().size(), 1u);
  EXPECT_EQ(bridge.events()[0].payload.size(), 2u);
}

TEST(DirSizes, ANewerCallOrACancelStopsTheWalkingOne) {
  DirSizeState state;
  ScratchDir s;
  s.file("one/f", "1");
  s.file("two/f", "22");
  // The next generation starts while the first path's result is reported: the second path is not walked.
  auto results = calc_dir_sizes_blocking(state, {s / "one", s / "two"},
                                         [&](const auto&) { state.generation.fetch_add(1); });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].path, s / "one");
  EXPECT_FALSE(state.cache.fresh(s / "two", 0).has_value());

  // A cancel while nothing runs does not touch the next call.
  test::TestBridge bridge;
  startup(bridge.app());
  ASSERT_TRUE(bridge.invoke("cancel_dir_sizes").ok);
  EXPECT_TRUE(bridge.app().state<DirSizeState>().cancel.load());
  auto answer = bridge.invoke("calc_dir_sizes", {{"paths", {s / "one", s / "two"}}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value.size(), 2u);
  EXPECT_FALSE(bridge.app().state<DirSizeState>().cancel.load());

  // A stop inside a walk throws its sum away: nothing is cached or answered for that folder.
  int asked = 0;
  auto cut = dir_size_walk(s / "one", [&] { return ++asked > 0; });
  EXPECT_EQ(cut.file_count, 0u);
}

TEST(DirSizeCache, FreshForUnder60sAndBoundedByUse) {
  DirSizeCache cache(2);
  cache.store("/a", {1, 1}, 1000);
  EXPECT_TRUE(cache.fresh("/a", 1000 + 59'999).has_value());
  EXPECT_FALSE(cache.fresh("/a", 1000 + 60'000).has_value());
  EXPECT_TRUE(cache.fresh("/a", 0).has_value());  // measured "in the future": still fresh
  cache.store("/b", {2, 2}, 1000);
  ASSERT_TRUE(cache.fresh("/a", 1000));  // /a is now the most recently used
  cache.store("/c", {3, 3}, 1000);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_FALSE(cache.fresh("/b", 1000).has_value());
  EXPECT_EQ(cache.fresh("/a", 1000)->bytes, 1u);
  EXPECT_EQ(cache.fresh("/c", 1000)->bytes, 3u);
}

TEST(DirSizes, SaturatesAtTheLargestValue) {
  // Sparse files on tmpfs may be almost 2^63 bytes long; three of them overflow 64 bits.
  ScratchDir s("/dev/shm");
  for (const char* name : {"x", "y", "z"}) {
    const std::string p = s.file(std::string("huge/") + name);
    if (::truncate(p.c_str(), std::numeric_limits<std::int64_t>::max() - 4096) != 0)
      GTEST_SKIP() << "no sparse files of that size here";
  }
  auto size = dir_size_walk(s / "huge", [] { return false; });
  EXPECT_EQ(size.bytes, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(size.file_count, 3u);
}

TEST(DirSizes, NeverEntersAnotherFileSystem) {
  ScratchDir s;
  s.file("tree/own", "123");
  const std::string mnt = s.dir("tree/mnt");
  if (::mount("none", mnt.c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount here";
  s.file("tree/mnt/foreign", std::string(500, 'f'));
  auto size = dir_size_walk(s / "tree", [] { return false; });
  ::umount2(mnt.c_str(), MNT_DETACH);
  EXPECT_EQ(size.bytes, 3u);
  EXPECT_EQ(size.file_count, 1u);
}

}  // namespace
}  // namespace kelo::files
