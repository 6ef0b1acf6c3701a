#include <sys/mount.h>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/now_ms.hpp"
#include "files/fs_fixture.hpp"
#include "files/path_parts.hpp"
#include "files/transfer_copy.hpp"
#include "files/transfer_fixture.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TransferBridge;

Json run_job(TransferBridge& bridge, std::vector<std::string> sources, const std::string& dest,
             const std::string& op, const std::string& conflict) {
  return bridge.wait_final(
      bridge.enqueue({{"sources", sources}, {"destDir", dest}, {"op", op}, {"conflict", conflict}}));
}

TEST(TransferConflicts, IntoTheSourcesOwnFolder) {
  TransferBridge bridge;
  ScratchDir s;
  const std::string x = s.file("x.txt", "original");
  const std::string bare = s.file("x", "bare");
  struct Case {
    std::string source, op, conflict;
    std::optional<std::string> dest;  // nothing: skipped
  };
  const std::vector<Case> cases = {
      {x, "copy", "rename", s / "x (1).txt"},
      {x, "copy", "skip", std::nullopt},
      {bare, "copy", "rename", s / "x (1)"},
      {x, "copy", "surprise", s / "x (2).txt"},  // an unknown rule renames
      // Overwriting the source with itself would delete it: a copy takes a free name, a move leaves it.
      {x, "copy", "overwrite", s / "x (3).txt"},
      {x, "move", "overwrite", std::nullopt},
      {x, "move", "skip", std::nullopt},
  };
  for (const auto& c : cases) {
    const Json job = run_job(bridge, {c.source}, s.path(), c.op, c.conflict);
    const std::string label = c.op + "/" + c.conflict;
    EXPECT_EQ(job["status"], "done") << label;
    if (c.dest) {
      ASSERT_TRUE(job.contains("results")) << label;
      EXPECT_EQ(job["results"][0]["dest"], *c.dest) << label;
      EXPECT_EQ(test::read_text(*c.dest), test::read_text(c.source)) << label;
    } else {
      EXPECT_FALSE(job.contains("results")) << label;
    }
    EXPECT_EQ(test::read_text(x), "original") << label;
  }
  // Moving into its own folder with "rename" gives it the next free name.
  const Json moved = run_job(bridge, {bare}, s.path(), "move", "rename");
  EXPECT_EQ(moved["results"][0]["dest"], s / "x (2)");
  EXPECT_EQ(moved["results"][0]["action"], "moved");
  EXPECT_FALSE(test::exists_own(bare));
}

TEST(TransferConflicts, FreeNamesRunOutIntoATimeStamp) {
  ScratchDir s;
  s.file("r.tar.gz");
  for (int n = 1; n <= 999; ++n)
    s.file("r.tar (" + std::to_string(n) + ").gz");
  const auto before = core::now_ms();
  const std::string name = free_transfer_target(s / "r.tar.gz");
  const std::string prefix = s / "r.tar_";
  ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(".gz")) << name;
  EXPECT_GE(std::stoll(name.substr(prefix.size())), before);
  // A dangling link holds its name.
  s.link("dangling", s / "nowhere");
  EXPECT_EQ(free_transfer_target(s / "dangling"), s / "dangling (1)");
  EXPECT_EQ(free_transfer_target(s / ".env"), s / ".env");
  s.file(".env");
  EXPECT_EQ(free_transfer_target(s / ".env"), s / ".env (1)");
}

// A name as long as a name may be, taken already: the numbered free name shortens the stem to fit (never
// inside a character), by every road that chooses one.
TEST(TransferConflicts, AFreeNameForALongNameShortensItsStem) {
  TransferBridge bridge;
  const std::string latin(251, 'a');
  std::string chinese;
  for (int i = 0; i < 83; ++i)
    chinese += "报";
  const struct {
    std::string stem, expected_stem;
  } names[] = {{latin, std::string(247, 'a')}, {chinese, chinese.substr(0, chinese.size() - 3)}};
  const struct {
    const char* road;
    std::function<std::string(const std::string& file, const std::string& folder)> free_name;
  } roads[] = {
      {"queue copy",
       [&](const std::string& file, const std::string& folder) {
         const Json job = run_job(bridge, {file}, folder, "copy", "rename");
         return job.contains("results") ? job["results"][0]["dest"].get<std::string>() : job.dump();
       }},
      {"copy_paths",
       [&](const std::string& file, const std::string& folder) {
         auto answer = bridge.invoke("copy_paths", {{"sources", {file}}, {"destDir", folder}});
         return answer.ok ? folder + "/" + "<copied>" : answer.error();
       }},
      {"new_file",
       [&](const std::string& file, const std::string&) {
         auto answer = bridge.invoke("new_file", {{"path", file}});
         return answer.ok ? answer.value.get<std::string>() : answer.error();
       }},
  };
  for (const auto& name : names) {
    for (const auto& road : roads) {
      SCOPED_TRACE(std::string(road.road) + " of a " + std::to_string(name.stem.size() + 4) + "-byte name");
      ScratchDir s;
      const std::string file = s.file(name.stem + ".txt", "long");
      const std::string expected = s / (name.expected_stem + " (1).txt");
      std::string got = road.free_name(file, s.path());
      if (got == s.path() + "/<copied>")
        got = test::exists_own(expected) ? expected : "nothing at " + expected;
      EXPECT_EQ(got, expected);
      EXPECT_LE(last_component(got).value_or("").size(), 255u);
      EXPECT_TRUE(test::exists_own(expected));
    }
  }
}

TEST(TransferConflicts, OverwriteReplacesButNeverThroughALinkOrAnAncestor) {
  TransferBridge bridge;
  ScratchDir s;
  // An ordinary existing file is replaced, an existing folder is replaced as a whole.
  const std::string src = s.file("src/report.txt", "new");
  s.file("dest/report.txt", "old");
  s.file("srcdir/keep", "k");
  s.file("dest/srcdir/stale", "s");
  Json job = run_job(bridge, {src, s / "srcdir"}, s / "dest", "copy", "overwrite");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(test::read_text(s / "dest/report.txt"), "new");
  EXPECT_FALSE(test::exists_own(s / "dest/srcdir/stale"));
  EXPECT_EQ(test::read_text(s / "dest/srcdir/keep"), "k");

  // A target that is a link goes as a link; what it leads to stays.
  const std::string precious = s.file("precious/data", "keep me");
  s.dir("linkdest");
  s.link("linkdest/precious", s / "precious");
  s.file("other/precious", "incoming");
  job = run_job(bridge, {s / "other/precious"}, s / "linkdest", "copy", "overwrite");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(test::read_text(precious), "keep me");
  EXPECT_EQ(test::read_text(s / "linkdest/precious"), "incoming");

  // A target that leads to the source through the source's own link is the source itself.
  s.file("b/item", "the only copy");
  s.dir("a");
  const std::string via = s.link("a/item", s / "b/item");
  job = run_job(bridge, {via}, s / "b", "copy", "overwrite");
  EXPECT_EQ(test::read_text(s / "b/item"), "the only copy");
  EXPECT_EQ(job["results"][0]["dest"], s / "b/item (1)");

  // A target that holds the source (t/t moved or copied up next to t) is never removed.
  s.file("t/t/inner", "i");
  job = run_job(bridge, {s / "t/t"}, s.path(), "copy", "overwrite");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["results"][0]["dest"], s / "t (1)");
  EXPECT_EQ(test::read_text(s / "t/t/inner"), "i");
  job = run_job(bridge, {s / "t/t"}, s.path(), "move", "overwrite");
  EXPECT_EQ(job["status"], "done");
  EXPECT_FALSE(job.contains("results"));
  EXPECT_EQ(test::read_text(s / "t/t/inner"), "i");
}

TEST(TransferMoves, RenameWithinAFileSystemAndCopyAcross) {
  TransferBridge bridge;
  ScratchDir s;
  ScratchDir shm("/dev/shm");
  const std::string file = s.file("f.txt", std::string(42, 'f'));
  s.file("folder/a", "aa");
  s.file("folder/b", "bbb");

  bridge.clear_frames();
  Json job = run_job(bridge, {file, s / "folder"}, s / "to", "move", "rename");
  EXPECT_EQ(job["status"], "done");
  auto events = bridge.transfer_events();
  // list, running, at most one progress per renamed source (they are coalesced), done, list.
  ASSERT_GE(events.size(), 4u);
  ASSERT_LE(events.size(), 6u);
  int told = 0;
  for (std::size_t i = 2; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i].payload["status"], "running");
    const int files = events[i].payload["done_files"].get<int>();
    EXPECT_GT(files, told);
    EXPECT_LE(files, 2);
    EXPECT_EQ(events[i].payload["done_bytes"], 42);  // a folder moved by renaming adds no bytes
    told = files;
  }
  EXPECT_EQ(events[events.size() - 2].payload["status"], "done");
  EXPECT_EQ(job["done_files"], 3);  // "done" sets the totals
  EXPECT_EQ(job["done_bytes"], 47);
  EXPECT_FALSE(test::exists_own(file));

  // Across file systems: a copy, then the source goes.
  job = run_job(bridge, {s / "to/folder", s / "to/f.txt"}, shm / "far", "move", "rename");
  EXPECT_EQ(job["status"], "done") << job.dump();
  EXPECT_EQ(job["message"], "");
  EXPECT_EQ(job["results"][0]["action"], "moved");
  EXPECT_EQ(test::read_text(shm / "far/folder/b"), "bbb");
  EXPECT_EQ(test::read_text(shm / "far/f.txt"), std::string(42, 'f'));
  EXPECT_FALSE(test::exists_own(s / "to/folder"));
  EXPECT_FALSE(test::exists_own(s / "to/f.txt"));

  // Any refusal but another file system stands: a folder moved into itself.
  s.dir("self/inner");
  job = run_job(bridge, {s / "self"}, s / "self/inner", "move", "rename");
  EXPECT_EQ(job["status"], "error");
  EXPECT_EQ(job["message"], "无效的参数 (os error 22)");
}

TEST(TransferMoves, ASourceThatCannotBeRemovedAfterItsCopyIsReportedAsCopied) {
  TransferBridge bridge;
  ScratchDir s;
  ScratchDir shm("/dev/shm");
  s.file("src/keep", "k");
  const std::string mnt = s.dir("src/mnt");
  if (::mount("none", mnt.c_str(), "tmpfs", 0, nullptr) != 0) GTEST_SKIP() << "cannot mount here";
  s.file("src/mnt/foreign", "f");
  const Json job = run_job(bridge, {s / "src"}, shm / "far", "move", "rename");
  ::umount2(mnt.c_str(), MNT_DETACH);
  EXPECT_EQ(job["status"], "done");
  // The source folder stands, with the mount in it: it was copied, not moved.
  EXPECT_EQ(job["results"][0]["action"], "copied");
  EXPECT_EQ(job["message"], "清理源目录失败: 设备或资源忙 (os error 16)");
  // The other file system was not entered: its mount point arrives as an empty folder.
  EXPECT_TRUE(test::exists_own(shm / "far/src/mnt"));
  EXPECT_FALSE(test::exists_own(shm / "far/src/mnt/foreign"));
  EXPECT_EQ(test::read_text(shm / "far/src/keep"), "k");
}

// A move out of a file system mounted read-only can only copy: each result says "copied", the sources stay,
// and the job says why.
TEST(TransferMoves, AMoveOutOfAReadOnlyFileSystemIsACopy) {
  TransferBridge bridge;
  ScratchDir s;
  const std::string ro = s.dir("ro");
  if (::mount("none", ro.c_str(), "tmpfs", 0, nullptr) != 0)
    GTEST_SKIP() << "cannot mount a file system here (needs root or a mount namespace of its own)";
  s.file("ro/f.txt", "file");
  s.file("ro/d/inner", "in");
  if (::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    ::umount2(ro.c_str(), MNT_DETACH);
    GTEST_SKIP() << "cannot make the mounted file system read-only here";
  }
  const Json job = run_job(bridge, {s / "ro/f.txt", s / "ro/d"}, s / "to", "move", "rename");
  const bool sources_stay = test::exists_own(s / "ro/f.txt") && test::exists_own(s / "ro/d/inner");
  ::umount2(ro.c_str(), MNT_DETACH);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["message"], "清理源文件失败: 只读文件系统 (os error 30)");
  ASSERT_EQ(job["results"].size(), 2u) << job.dump();
  for (const auto& result : job["results"])
    EXPECT_EQ(result["action"], "copied") << result.dump();
  EXPECT_TRUE(sources_stay);
  EXPECT_EQ(test::read_text(s / "to/f.txt"), "file");
  EXPECT_EQ(test::read_text(s / "to/d/inner"), "in");
}

// Enough plain files across file systems that their sources are removed together: what stands and what the
// job reports are those of moving them one after another.
TEST(TransferMoves, ManyFilesAcrossFileSystemsAreMovedAsOneAfterAnother) {
  TransferBridge bridge;
  ScratchDir s;
  ScratchDir shm("/dev/shm");
  std::vector<std::string> sources;
  for (int i = 0; i < 300; ++i)
    sources.push_back(s.file("src/f" + std::to_string(i), std::to_string(i)));
  Json job = run_job(bridge, sources, shm / "far", "move", "rename");
  EXPECT_EQ(job["status"], "done") << job.dump();
  EXPECT_EQ(job["message"], "");
  ASSERT_EQ(job["results"].size(), 300u);
  EXPECT_EQ(job["results"][299]["source"], sources[299]);
  for (int i : {0, 150, 299}) {
    EXPECT_FALSE(test::exists_own(sources[i]));
    EXPECT_EQ(test::read_text(shm / ("far/f" + std::to_string(i))), std::to_string(i));
  }

  // A link to a file moved before it finds that file gone, as it would one item after another, and so goes
  // over as the link it is.
  sources.clear();
  for (int i = 0; i < 300; ++i)
    sources.push_back(s.file("again/f" + std::to_string(i), "a"));
  sources.push_back(s.link("again/to-f7", s / "again/f7"));
  job = run_job(bridge, sources, shm / "far2", "move", "rename");
  EXPECT_EQ(job["status"], "done") << job.dump();
  EXPECT_FALSE(test::exists_own(s / "again/f299"));
  EXPECT_TRUE(test::exists_own(shm / "far2/f299"));
  EXPECT_FALSE(test::exists_own(s / "again/to-f7"));
  std::error_code ec;
  EXPECT_EQ(std::filesystem::read_symlink(shm / "far2/to-f7", ec), s / "again/f7");

  // A source that cannot be removed is still moved; the job says so.
  sources.clear();
  for (int i = 0; i < 300; ++i)
    sources.push_back(s.file("fixed/f" + std::to_string(i), "x"));
  if (!test::set_immutable(sources[100], true)) GTEST_SKIP() << "the immutable attribute cannot be set here";
  job = run_job(bridge, sources, shm / "far3", "move", "rename");
  test::set_immutable(sources[100], false);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["message"], "清理源文件失败: 不允许的操作 (os error 1)");
  ASSERT_EQ(job["results"].size(), 300u);
  EXPECT_EQ(job["results"][100]["action"], "copied");
  EXPECT_EQ(job["results"][101]["action"], "moved");
  EXPECT_TRUE(test::exists_own(sources[100]));
  EXPECT_FALSE(test::exists_own(sources[101]));
}

}  // namespace
}  // namespace kelo::files
