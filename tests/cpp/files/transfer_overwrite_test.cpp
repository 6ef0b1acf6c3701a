// "overwrite" gives up what stands at the target only for a complete item: whatever fails on the way (a
// source gone, one that cannot be read half-way, a full disk) leaves the target as it was, and a source
// listed twice is taken once.
#include <sys/mount.h>
#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/fs_fixture.hpp"
#include "files/transfer_fixture.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TransferBridge;
using test::tree_of;

// Enqueues one job with conflict fixed at "overwrite" and blocks until it is final, so callers
// differ just in sources, folder and op. Errors of the job come back in its "status" and
// "message".
Json run_job(TransferBridge& bridge, const std::vector<std::string>& sources, const std::string& dest,
             const std::string& op) {
  return bridge.wait_final(
      bridge.enqueue({{"sources", sources}, {"destDir", dest}, {"op", op}, {"conflict", "overwrite"}}));
}

// Compares the device numbers of the two paths. A failed stat answers false, so a missing path
// counts as no second file system.
bool on_other_file_system(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

TEST(TransferOverwrite, AFailureOnTheWayLeavesTheTargetAsItWas) {
  ScratchDir shm("/dev/shm");
  struct Case {
    const char* label;
    const char* op;
    bool across;                                                  // the target on another file system
    std::function<std::string(const ScratchDir& s)> make_source;  // answers the source
    const char* target_name;
    const char* message;
  };
  // The fifo is the item a copy refuses. The plain files beside it give the folder content that
  // can be copied, so the job can have part of its work done when it fails.
  const auto folder_with_a_fifo = [](const ScratchDir& s) {
    s.file("src/d/a", "A");
    s.file("src/d/c", "C");
    EXPECT_EQ(::mkfifo((s / "src/d/b").c_str(), 0644), 0);
    return s / "src/d";
  };
  // The folder move has to go across file systems: within one, a move is a rename and would not
  // read the folder's content, so the fifo would not stop it.
  const std::vector<Case> cases = {
      {"copy of a source that is gone", "copy", false, [](const ScratchDir& s) { return s / "src/t.txt"; },
       "t.txt", "没有那个文件或目录 (os error 2)"},
      {"move of a source that is gone", "move", false, [](const ScratchDir& s) { return s / "src/t.txt"; },
       "t.txt", "没有那个文件或目录 (os error 2)"},
      {"copy of a folder that cannot be read half-way", "copy", false, folder_with_a_fifo, "d",
       "不支持的操作 (os error 95)"},
      {"move across of a folder that cannot be read half-way", "move", true, folder_with_a_fifo, "d",
       "不支持的操作 (os error 95)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TransferBridge bridge;
    ScratchDir s;
    // Without a second file system the case would test a rename instead of a copy, so it counts as
    // a failure. The remaining cases still run.
    if (c.across && !on_other_file_system(s.path(), shm.path())) {
      ADD_FAILURE() << "no second file system at /dev/shm";
      continue;
    }
    // A scratch folder of its own below the chosen path, so that its listing holds the target and
    // nothing of src.
    ScratchDir place(c.across ? shm.path() : s.path());
    const std::string source = c.make_source(s);
    // What stands at the target: a file, or a folder with a file in it.
    const std::string target = place / c.target_name;
    if (std::string(c.target_name) == "d")
      place.file("d/keep", "kept");
    else
      place.file(c.target_name, "old");
    // Taken after the target is set up and before the job starts. Comparing whole listings, names
    // with contents, also catches a change beside the target.
    const auto before = tree_of(place.path());
    const auto sources_before = tree_of(s / "src");
    const Json job = run_job(bridge, {source}, place.path(), c.op);
    EXPECT_EQ(job["status"], "error");
    EXPECT_EQ(job["message"], c.message);
    EXPECT_EQ(tree_of(place.path()), before);
    EXPECT_EQ(tree_of(s / "src"), sources_before);
  }
}

// A file that does not fit where it is to go fails half-way through its bytes.
TEST(TransferOverwrite, AFullTargetKeepsWhatStoodThere) {
  // The target is a 256 KiB tmpfs and the source 4 MiB, sixteen times as much, so the bytes cannot
  // fit even if the old file's three were given up first.
  TransferBridge bridge;
  ScratchDir s;
  const std::string small = s.dir("small");
  if (::mount("none", small.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here (needs root or a mount namespace of its own)";
  // Written after the mount: a file put there earlier would be hidden beneath the mounted file
  // system.
  s.file("small/big.bin", "old");
  const std::string source = s.file("src/big.bin", std::string(4u << 20, 'n'));
  // Both ops use the same target, which works because a failed job must leave "old" in place for
  // the next. The move crosses file systems here, so it has to copy bytes and runs out of space as
  // the copy does.
  for (const char* op : {"copy", "move"}) {
    SCOPED_TRACE(op);
    const Json job = run_job(bridge, {source}, small, op);
    EXPECT_EQ(job["status"], "error");
    EXPECT_EQ(job["message"], "设备上没有空间 (os error 28)");
    EXPECT_EQ(tree_of(small), std::vector<std::string>{"big.bin=old"});
    // For the move this shows that the source is not given up when its copy fails.
    EXPECT_EQ(test::read_text(source), std::string(4u << 20, 'n'));
  }
  ::umount2(small.c_str(), MNT_DETACH);
}

// What stands at the target is replaced whole, whatever it is, and nothing of it or of the copy is left
// beside it.
TEST(TransferOverwrite, ReplacesAFileOrAFolderWithAFileOrAFolder) {
  ScratchDir shm("/dev/shm");
  const struct {
    const char* label;
    bool source_folder, target_folder;
  } shapes[] = {{"file over file", false, false},
                {"folder over folder", true, true},
                {"file over folder", false, true},
                {"folder over file", true, false}};
  // Four shapes on three roads make twelve runs, each with its own bridge and folders. The move is
  // tried both ways because a rename and a copy with removal are different paths.
  const struct {
    const char* op;
    bool across;
  } roads[] = {{"copy", false}, {"move", false}, {"move", true}};
  for (const auto& road : roads) {
    for (const auto& shape : shapes) {
      SCOPED_TRACE(std::string(road.op) + (road.across ? " across: " : ": ") + shape.label);
      TransferBridge bridge;
      ScratchDir s;
      ScratchDir place(road.across ? shm.path() : s.path());
      const std::string source = s / "src/x";
      s.file(shape.source_folder ? "src/x/new" : "src/x", "N");
      if (shape.target_folder)
        place.file("x/stale", "S");
      else
        place.file("x", "old");
      const Json job = run_job(bridge, {source}, place.path(), road.op);
      EXPECT_EQ(job["status"], "done") << job.dump();
      // The plain name shows that the item took the target's place instead of a free name next to
      // it.
      EXPECT_EQ(job["results"][0]["dest"], place / "x");
      const std::vector<std::string> folder{"x/", "x/new=N"}, file{"x=N"};
      // A folder over a folder must give just "x/" and "x/new=N". If the two were merged,
      // "x/stale=S" would still be listed.
      EXPECT_EQ(tree_of(place.path()), shape.source_folder ? folder : file);
      EXPECT_EQ(test::exists_own(source), std::string(road.op) == "copy");
    }
  }
}

TEST(TransferOverwrite, ASourceListedTwiceIsTakenOnce) {
  // With "rename" and no target in the way, a second taking of a copy would show as an extra name
  // in dest. For a move, a second taking would find its source already gone and end in an error.
  const struct {
    const char* op;
    const char* conflict;
    bool target_there;
  } cases[] = {{"move", "overwrite", true}, {"copy", "overwrite", true}, {"move", "rename", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + "/" + c.conflict);
    TransferBridge bridge;
    ScratchDir s;
    const std::string source = s.file("src/t.txt", "new");
    if (c.target_there) s.file("dest/t.txt", "old");
    // The third entry spells the same file through "src/..", so comparing the source texts alone
    // would not find it to be a repeat.
    const Json job = bridge.wait_final(bridge.enqueue({{"sources", {source, source, s / "src/../src/t.txt"}},
                                                       {"destDir", s / "dest"},
                                                       {"op", c.op},
                                                       {"conflict", c.conflict}}));
    EXPECT_EQ(job["status"], "done") << job.dump();
    // The key is absent when a job has no results, so this stops the test before the lookup below.
    ASSERT_TRUE(job.contains("results")) << job.dump();
    EXPECT_EQ(job["results"].size(), 1u);
    EXPECT_EQ(tree_of(s / "dest"), std::vector<std::string>{"t.txt=new"});
    EXPECT_EQ(test::exists_own(source), std::string(c.op) == "copy");
  }
}

}  // namespace
}  // namespace kelo::files
