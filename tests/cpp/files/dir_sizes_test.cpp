#include <sys/mount.h>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/now_ms.hpp"
#include "files/dir_sizes.hpp"
#include "files/fs_fixture.hpp"
#include "files/subsystem.hpp"
#include "files/transfer_fixture.hpp"
#include "files/unprivileged_fixture.hpp"
#include "framework/app.hpp"
#include "support/bounded.hpp"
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
  auto size = dir_size_walk(s / "tree", [] { return false; }).value();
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
  const Json expected =
      Json::array({Json{{"path", s / "tree"}, {"bytes", 5138}, {"file_count", 4}},
                   Json{{"path", file}, {"error", "无法读取目录 " + file + ": 不是目录 (os error 20)"}},
                   Json{{"path", s / "missing"},
                        {"error", "无法读取目录 " + s / "missing" + ": 没有那个文件或目录 (os error 2)"}}});
  EXPECT_EQ(first.value, expected);
  EXPECT_EQ(write_dir_size_results({{"/p", 1, 2}, {"/q", 0, 0, "no"}}).dump(),
            R"([{"path":"/p","bytes":1,"file_count":2},{"path":"/q","error":"no"}])");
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
  EXPECT_EQ(cut.value().file_count, 0u);
}

// A path that cannot be listed has no size, not a size of 0: its answer says why, and nothing is kept, so
// the next request tries again (the folder may have come, or become readable).
TEST(DirSizes, WhatCannotBeListedCarriesAnErrorAndIsNotKept) {
  DirSizeState state;
  ScratchDir s;
  const std::string file = s.file("plain.txt", "12345");
  const std::string invalid = "无效的参数 (os error 22)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {s / "missing", "没有那个文件或目录 (os error 2)"},
      {s / "missing/below", "没有那个文件或目录 (os error 2)"},
      {file, "不是目录 (os error 20)"},
      {"relative/folder", invalid},
      {"", invalid},
      {s.path() + std::string("/\0x", 3), invalid},  // NUL inside
  };
  std::vector<std::string> paths;
  for (const auto& [path, text] : cases)
    paths.push_back(path);
  paths.push_back(s.path());  // and one that is measured, among them
  for (int round = 0; round < 2; ++round) {
    std::size_t reported = 0;
    auto results =
        calc_dir_sizes_blocking(state, paths, [&](const auto& so_far) { reported = so_far.size(); });
    ASSERT_EQ(results.size(), paths.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].first);
      EXPECT_EQ(results[i].path, cases[i].first);
      EXPECT_EQ(results[i].error, "无法读取目录 " + cases[i].first + ": " + cases[i].second);
      EXPECT_FALSE(state.cache.fresh(cases[i].first, core::now_ms()).has_value());
    }
    EXPECT_FALSE(results.back().error.has_value());
    EXPECT_EQ(results.back().bytes, 5u);
    // Walked (and reported) again in the second round; the folder that was measured comes from the cache.
    EXPECT_EQ(reported, round == 0 ? paths.size() : cases.size());
  }
}

using DirSizesUnprivileged = test::Unprivileged;

TEST_F(DirSizesUnprivileged, AnUnreadableFolderHasNoSize) {
  ScratchDir s("/tmp");
  ASSERT_EQ(::chmod(s.path().c_str(), 0755), 0);
  s.file("shut/inside/f.txt", "12345");
  const std::string shut = s / "shut";
  ASSERT_EQ(::chmod(shut.c_str(), 0), 0);
  const Json answer = as_user([&] {
    DirSizeState state;
    auto results = calc_dir_sizes_blocking(state, {shut, shut + "/inside"}, [](const auto&) {});
    Json out = write_dir_size_results(results);
    // Nothing of either is kept.
    out.push_back(state.cache.size());
    return out.dump();
  });
  ASSERT_EQ(::chmod(shut.c_str(), 0755), 0);
  ASSERT_FALSE(answer.is_null()) << "the child failed";
  const std::string denied = ": 权限不够 (os error 13)";
  EXPECT_EQ(
      answer,
      Json::array({Json{{"path", shut}, {"error", "无法读取目录 " + shut + denied}},
                   Json{{"path", shut + "/inside"}, {"error", "无法读取目录 " + shut + "/inside" + denied}},
                   0}));
}

void store(DirSizeCache& cache, const std::string& path, DirSize size, std::int64_t now_ms) {
  ASSERT_TRUE(DirSizeCache::Measurement(cache, path).keep(size, now_ms)) << path;
}

TEST(DirSizeCache, FreshForUnder60sAndBoundedByUse) {
  DirSizeCache cache(2);
  store(cache, "/a", {1, 1}, 1000);
  EXPECT_TRUE(cache.fresh("/a", 1000 + 59'999).has_value());
  EXPECT_FALSE(cache.fresh("/a", 1000 + 60'000).has_value());
  EXPECT_TRUE(cache.fresh("/a", 0).has_value());  // measured "in the future": still fresh
  store(cache, "/b", {2, 2}, 1000);
  ASSERT_TRUE(cache.fresh("/a", 1000));  // /a is now the most recently used
  store(cache, "/c", {3, 3}, 1000);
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
  auto size = dir_size_walk(s / "huge", [] { return false; }).value();
  EXPECT_EQ(size.bytes, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(size.file_count, 3u);
}

TEST(DirSizes, NeverEntersAnotherFileSystem) {
  ScratchDir s;
  s.file("tree/own", "123");
  const std::string mnt = s.dir("tree/mnt");
  if (::mount("none", mnt.c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount here";
  s.file("tree/mnt/foreign", std::string(500, 'f'));
  auto size = dir_size_walk(s / "tree", [] { return false; }).value();
  ::umount2(mnt.c_str(), MNT_DETACH);
  EXPECT_EQ(size.bytes, 3u);
  EXPECT_EQ(size.file_count, 1u);
}

// ---- Kelo's own writes and the user's refresh ----

// The sizes of `paths` as calc_dir_sizes answers them, and how many were walked rather than taken from the
// cache (one progress event per walk).
struct Measured {
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> sizes;
  std::size_t walked = 0;
};

Measured measure(test::TestBridge& bridge, const std::vector<std::string>& paths, bool fresh = false) {
  bridge.clear_frames();
  Json args{{"paths", paths}};
  if (fresh) args["fresh"] = true;
  auto answer = bridge.invoke("calc_dir_sizes", args);
  EXPECT_TRUE(answer.ok) << answer.error();
  Measured out;
  for (const auto& r : answer.value) {
    if (r.contains("error")) {
      // Only a folder that is gone has no size here; it holds nothing, as find counts it.
      EXPECT_FALSE(test::exists_own(r["path"])) << r.dump();
      out.sizes[r["path"]] = {0, 0};
      continue;
    }
    out.sizes[r["path"]] = {r["bytes"].get<std::uint64_t>(), r["file_count"].get<std::uint64_t>()};
  }
  for (const auto& e : bridge.events())
    out.walked += e.name == "dirsize://progress" ? 1 : 0;
  return out;
}

// What is on disk below each path, as find counts it (a path that is gone: nothing).
void expect_on_disk(const Measured& measured, const std::vector<std::string>& paths,
                    const std::string& when) {
  for (const auto& path : paths) {
    ASSERT_TRUE(measured.sizes.contains(path)) << when << ": " << path;
    EXPECT_EQ(measured.sizes.at(path), find_plain_files(path)) << when << ": " << path;
  }
}

TEST(DirSizesAfterKelosWrites, EveryWriteCommandLeavesWhatIsOnDisk) {
  struct Case {
    const char* what;
    std::function<Json(const ScratchDir&)> args;
    const char* command;
    std::size_t walked;  // of top, top/sub, top/other: those the write touched
  };
  const std::vector<Case> cases = {
      {"a job copies into a subfolder",
       [](const ScratchDir& s) {
         return Json{{"sources", {s / "outside/x"}}, {"destDir", s / "top/sub"}, {"op", "copy"}};
       },
       "transfer_enqueue", 2},
      {"a job moves out of a subfolder",
       [](const ScratchDir& s) {
         return Json{{"sources", {s / "top/other/c"}}, {"destDir", s / "outside"}, {"op", "move"}};
       },
       "transfer_enqueue", 2},
      {"a job moves from one subfolder into the other",
       [](const ScratchDir& s) {
         return Json{{"sources", {s / "top/sub/inner"}}, {"destDir", s / "top/other"}, {"op", "move"}};
       },
       "transfer_enqueue", 3},
      {"copy_paths",
       [](const ScratchDir& s) {
         return Json{{"sources", {s / "outside/x"}}, {"destDir", s / "top/sub"}};
       },
       "copy_paths", 2},
      {"move_paths",
       [](const ScratchDir& s) {
         return Json{{"sources", {s / "top/sub/a.txt"}}, {"destDir", s / "top/other"}};
       },
       "move_paths", 3},
      {"a subfolder renamed",
       [](const ScratchDir& s) {
         return Json{{"oldPath", s / "top/sub"}, {"newPath", s / "top/moved"}};
       },
       "rename_path", 2},
      {"a file trashed",
       [](const ScratchDir& s) {
         return Json{{"paths", {s / "top/sub/a.txt"}}};
       },
       "trash_paths", 2},
      {"a folder deleted",
       [](const ScratchDir& s) {
         return Json{{"paths", {s / "top/sub/inner"}}};
       },
       "delete_paths", 2},
      {"a new file",
       [](const ScratchDir& s) {
         return Json{{"path", s / "top/sub/n.txt"}};
       },
       "new_file", 2},
      {"a new folder",
       [](const ScratchDir& s) {
         return Json{{"path", s / "top/other/n"}};
       },
       "new_folder", 2},
  };
  for (const auto& c : cases) {
    test::TransferBridge bridge;
    ScratchDir s;
    s.file("top/sub/a.txt", std::string(1000, 'a'));
    s.file("top/sub/inner/b", std::string(300, 'b'));
    s.file("top/other/c", std::string(50, 'c'));
    s.file("outside/x", std::string(700, 'x'));
    const std::vector<std::string> folders = {s / "top", s / "top/sub", s / "top/other"};
    ASSERT_EQ(measure(bridge, folders).walked, 3u) << c.what;
    ASSERT_EQ(measure(bridge, folders).walked, 0u) << c.what << ": kept for the next view";

    auto answer = bridge.invoke(c.command, c.args(s));
    ASSERT_TRUE(answer.ok) << c.what << ": " << answer.error();
    if (std::string(c.command) == "transfer_enqueue") {
      ASSERT_EQ(bridge.wait_final(answer.value.get<std::uint64_t>())["status"], "done") << c.what;
    }

    const Measured after = measure(bridge, folders);
    expect_on_disk(after, folders, c.what);
    EXPECT_EQ(after.walked, c.walked) << c.what << ": a folder the write did not touch comes from the cache";
  }
}

TEST(DirSizesAfterKelosWrites, ASizeWalkedWhileAJobCopiesBelowIsNotKept) {
  test::TransferBridge bridge;
  ScratchDir s;
  s.file("top/sub/a.txt", std::string(1000, 'a'));
  const int files = 4000 * test::kSlowdown;
  for (int i = 0; i < files; ++i)
    s.file("many/d" + std::to_string(i % 20) + "/f" + std::to_string(i), std::string(4096, 'x'));
  const std::vector<std::string> folders = {s / "top", s / "top/sub"};
  measure(bridge, folders);

  const auto id = bridge.enqueue({{"sources", {s / "many"}}, {"destDir", s / "top/sub"}, {"op", "copy"}});
  ASSERT_TRUE(bridge.pump_until([&] {
    const Json job = bridge.job(id);
    if (job["status"] == "running") return job["done_files"].get<int>() > 0;
    return job["status"] != "queued";
  }));
  // Walked while the job still copies, most likely: the answer is the tree as it stands at that moment.
  const Measured during = measure(bridge, folders);
  EXPECT_EQ(during.walked, 2u) << "what was kept before the job is not answered while it runs";
  if (bridge.job(id)["status"] == "running") {
    // That walk began and ended while the job copied: its half-way figure was not kept.
    EXPECT_EQ(measure(bridge, folders).walked, 2u);
  }
  ASSERT_EQ(bridge.wait_final(id)["status"], "done");

  const Measured after = measure(bridge, folders);
  expect_on_disk(after, folders, "after the job");
  EXPECT_EQ(after.sizes.at(s / "top").second, static_cast<std::uint64_t>(files) + 1);
  // Once nothing writes there, the new figure is kept again.
  EXPECT_EQ(measure(bridge, folders).walked, 0u);
}

TEST(DirSizes, AFreshRequestMeasuresWhatAnotherProgramWrote) {
  test::TestBridge bridge;
  startup(bridge.app());
  ScratchDir s;
  s.file("top/a", std::string(10, 'a'));
  const std::vector<std::string> top = {s / "top"};
  measure(bridge, top);
  s.file("top/b", std::string(20, 'b'));  // not Kelo's write: the cache cannot know of it

  const Measured cached = measure(bridge, top);
  EXPECT_EQ(cached.sizes.at(s / "top"), std::make_pair(std::uint64_t{10}, std::uint64_t{1}));
  const Measured anew = measure(bridge, top, true);
  EXPECT_EQ(anew.walked, 1u);
  expect_on_disk(anew, top, "fresh");
  const Measured kept = measure(bridge, top);
  EXPECT_EQ(kept.walked, 0u);
  EXPECT_EQ(kept.sizes.at(s / "top").first, 30u);

  // Asked twice in one fresh call, a folder is walked once.
  EXPECT_EQ(measure(bridge, {s / "top", s / "top"}, true).walked, 1u);
  auto wrong = bridge.invoke("calc_dir_sizes", {{"paths", top}, {"fresh", "yes"}});
  ASSERT_FALSE(wrong.ok);
  EXPECT_NE(wrong.error().find("`fresh`"), std::string::npos) << wrong.error();
}

// A write begun and ended at once, as a rename is.
void written(DirSizeCache& cache, DirSizeTouch touch) {
  cache.end_write(cache.begin_write(std::move(touch)));
}

TEST(DirSizeCache, AWalkKeepsItsSizeOnlyWhenNoWriteTouchedItsFolder) {
  ScratchDir s;
  const std::string a = s.dir("t/a");
  const std::string sub = s.dir("t/a/sub");
  const std::string b = s.dir("t/b");
  const auto touch_in = [](const std::string& folder) { return dir_size_touch(folder, {}); };

  DirSizeCache cache;
  // A write done while the walk ran, in the folder or below it.
  {
    DirSizeCache::Measurement walk(cache, a);
    written(cache, touch_in(sub));
    EXPECT_FALSE(walk.keep({1, 1}, 0));
  }
  // One in a folder beside it, or above it only as a holder of a sibling, does not count.
  {
    DirSizeCache::Measurement walk(cache, a);
    written(cache, touch_in(b));
    EXPECT_TRUE(walk.keep({1, 1}, 0));
  }
  // A write that lasts: nothing of its folders is kept while it runs, nor by a walk begun before its end.
  {
    const auto write = cache.begin_write(touch_in(sub));
    EXPECT_FALSE(cache.fresh(a, 0)) << "what was kept goes when the write begins";
    DirSizeCache::Measurement during(cache, a);
    EXPECT_FALSE(DirSizeCache::Measurement(cache, s / "t").keep({1, 1}, 0));
    EXPECT_TRUE(DirSizeCache::Measurement(cache, b).keep({1, 1}, 0));
    cache.end_write(write);
    EXPECT_FALSE(during.keep({1, 1}, 0));
    EXPECT_TRUE(DirSizeCache::Measurement(cache, a).keep({2, 2}, 0));
  }
  // A write at an item drops its holders and what is below it, never its siblings.
  for (const auto& path : {s / "t", a, sub, b})
    DirSizeCache::Measurement(cache, path).keep({1, 1}, 0);
  written(cache, dir_size_touch({}, {a}));
  EXPECT_FALSE(cache.fresh(s / "t", 0));
  EXPECT_FALSE(cache.fresh(a, 0));
  EXPECT_FALSE(cache.fresh(sub, 0));
  EXPECT_TRUE(cache.fresh(b, 0));
}

TEST(DirSizeCache, AWriteReachesAFolderMeasuredThroughALink) {
  ScratchDir s;
  s.dir("real/x/deep");
  s.link("link", s / "real");
  s.dir("gone");
  struct Case {
    const char* what;
    std::string measured;
    DirSizeTouch touch;
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"written into through its real path", s / "link/x", dir_size_touch(s / "real/x/deep", {}), true},
      {"written into through the link", s / "real/x", dir_size_touch(s / "link/x", {}), true},
      {"an item below it through the link", s / "real", dir_size_touch({}, {s / "link/x/new"}), true},
      {"the link itself removed", s / "link", dir_size_touch({}, {s / "link"}), true},
      {"a folder that is not there yet", s / "gone", dir_size_touch(s / "gone/a/b", {}), true},
      {"a sibling of the link's target", s / "link/x", dir_size_touch(s / "real/y", {}), false},
  };
  for (const auto& c : cases) {
    DirSizeCache cache;
    DirSizeCache::Measurement(cache, c.measured).keep({1, 1}, 0);
    written(cache, c.touch);
    EXPECT_EQ(!cache.fresh(c.measured, 0).has_value(), c.dropped) << c.what;
  }
}

}  // namespace
}  // namespace kelo::files
