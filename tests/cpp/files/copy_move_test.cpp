#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/copy_move.hpp"
#include "files/create_rename.hpp"
#include "files/fs_fixture.hpp"
#include "files/path_parts.hpp"
#include "files/transfer_fixture.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TestBridge;

// A source tree with a link to a file, a link to a folder outside it and a dangling-free layout.
void fill_tree(const ScratchDir& d) {
  d.file("src/top.txt", "top");
  d.file("src/sub/deep.bin", std::string("\0\1\2", 3));
  d.file("outside/far.txt", "far");
  d.link("src/file-link", d / "src/top.txt");
  d.link("src/dir-link", d / "outside");
}

void expect_copied_tree(const std::string& root, const std::string& outside) {
  EXPECT_EQ(test::read_text(root + "/top.txt"), "top");
  EXPECT_EQ(test::read_text(root + "/sub/deep.bin"), std::string("\0\1\2", 3));
  // A link to a file is copied as the file; a link to a folder is made again as a link, so the copy never
  // takes in what it leads to.
  struct stat st {};
  ASSERT_EQ(::lstat((root + "/file-link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(test::read_text(root + "/file-link"), "top");
  ASSERT_EQ(::lstat((root + "/dir-link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  std::error_code ec;
  EXPECT_EQ(std::filesystem::read_symlink(root + "/dir-link", ec).string(), outside);
}

TEST(CopyPaths, CopiesTreesUnderFreeNames) {
  ScratchDir d;
  fill_tree(d);
  d.dir("dest/src");
  TestBridge bridge;
  auto answer =
      bridge.invoke("copy_paths", {{"sources", {d / "src", d / "src/top.txt"}}, {"destDir", d / "dest"}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, 2);
  expect_copied_tree(d / "dest/src (1)", d / "outside");
  EXPECT_EQ(test::read_text(d / "dest/src (1)/dir-link/far.txt"), "far");
  EXPECT_EQ(test::read_text(d / "dest/top.txt"), "top");

  // A file copied into its own folder gets a numbered name.
  auto again = bridge.invoke("copy_paths", {{"sources", {d / "src/top.txt"}}, {"destDir", d / "src"}});
  ASSERT_TRUE(again.ok) << again.error();
  EXPECT_EQ(test::read_text(d / "src/top (1).txt"), "top");
  // The copy keeps the modification time.
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat((d / "src/top.txt").c_str(), &a), 0);
  ASSERT_EQ(::stat((d / "src/top (1).txt").c_str(), &b), 0);
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
  EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
}

// Many items are copied together, yet the answer and what stands on disk are those of copying them one
// after another.
TEST(CopyPaths, ManyItemsCopyAsIfOneAfterAnother) {
  ScratchDir d;
  std::vector<std::string> files;
  for (int i = 0; i < 300; ++i)
    files.push_back(d.file("a/f" + std::to_string(i) + ".txt", "a" + std::to_string(i)));
  const std::string twin = d.file("b/f7.txt", "twin");
  d.file("tree/inner.txt", "inner");
  ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);

  // A later item of the same name gets the next free name; an item inside one copied before it is read
  // once that copy is complete.
  auto sources = files;
  sources.insert(sources.begin() + 150, twin);
  sources.push_back(d / "tree");
  sources.push_back(d / "one/tree/inner.txt");
  d.dir("one");
  auto copied = copy_paths(sources, d / "one");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, 303u);
  EXPECT_EQ(test::read_text(d / "one/f7.txt"), "a7");
  EXPECT_EQ(test::read_text(d / "one/f7 (1).txt"), "twin");
  EXPECT_EQ(test::read_text(d / "one/f299.txt"), "a299");
  EXPECT_EQ(test::read_text(d / "one/inner.txt"), "inner");

  // The first failure ends the copy: what came before it is there, nothing after it.
  sources = files;
  sources.insert(sources.begin() + 200, d / "pipe");
  d.dir("two");
  auto failed = copy_paths(sources, d / "two");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "复制文件失败: 不支持的操作 (os error 95)");
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(test::exists_own(d / ("two/f" + std::to_string(i) + ".txt")), i < 200) << i;
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(d / "two")) {
    (void)entry;
    ++left;
  }
  EXPECT_EQ(left, 200u) << "a temporary or a later item was left";
}

TEST(CopyPaths, RefusalsAndTheirTexts) {
  ScratchDir d;
  fill_tree(d);
  d.file("plain", "p");
  TestBridge bridge;
  struct Case {
    Json sources;
    std::string dest;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{d / "src"}, d / "plain", "目标不是文件夹"},
      {{d / "src"}, d / "missing", "目标不是文件夹"},
      // Into itself, also through a link to it: refused before anything is made.
      {{d / "src"}, d / "src/sub", "无效的参数 (os error 22)"},
      {{d / "src"}, d / "src", "无效的参数 (os error 22)"},
      {{d / "nothing"}, d / "outside", "复制文件失败: 没有那个文件或目录 (os error 2)"},
  };
  for (const auto& c : cases) {
    auto answer = bridge.invoke("copy_paths", {{"sources", c.sources}, {"destDir", c.dest}});
    EXPECT_FALSE(answer.ok) << c.dest;
    EXPECT_EQ(answer.error(), c.error) << c.dest;
  }
  EXPECT_FALSE(test::exists_own(d / "src/sub/src"));
  EXPECT_FALSE(test::exists_own(d / "src/src (1)"));
}

TEST(CopyPaths, ALinkBackIntoTheTreeIsMadeAgainNotEntered) {
  ScratchDir d;
  d.file("ring/a.txt", "a");
  d.link("ring/back", d / "ring");
  d.link("ring/up", "..");
  d.dir("dest");
  auto copied = copy_paths({d / "ring"}, d / "dest");
  ASSERT_TRUE(copied) << copied.error();
  std::error_code ec;
  EXPECT_EQ(std::filesystem::read_symlink(d / "dest/ring/back", ec).string(), d / "ring");
  EXPECT_EQ(std::filesystem::read_symlink(d / "dest/ring/up", ec).string(), "..");
  EXPECT_EQ(test::read_text(d / "dest/ring/a.txt"), "a");
}

TEST(CopyPaths, SpecialFilesAreNotOpened) {
  ScratchDir d;
  const std::string fifo = d / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  d.dir("box");
  ASSERT_EQ(::mkfifo((d / "box/inner-pipe").c_str(), 0600), 0);
  d.dir("dest");
  // Opening a FIFO for reading would wait for a writer forever; the copy fails at once instead.
  auto alone = copy_paths({fifo}, d / "dest");
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error(), "复制文件失败: 不支持的操作 (os error 95)");
  auto inside = copy_paths({d / "box"}, d / "dest");
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error(), "复制失败: 不支持的操作 (os error 95)");
}

TEST(MovePaths, RenamesWithinOneFileSystem) {
  ScratchDir d;
  fill_tree(d);
  d.dir("dest/src");
  struct stat before {};
  ASSERT_EQ(::stat((d / "src/top.txt").c_str(), &before), 0);
  TestBridge bridge;
  auto answer = bridge.invoke("move_paths", {{"sources", {d / "src"}}, {"destDir", d / "dest"}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, 1);
  EXPECT_FALSE(test::exists_own(d / "src"));
  struct stat after {};
  ASSERT_EQ(::stat((d / "dest/src (1)/top.txt").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // renamed, not copied
  // Links stay links on a rename.
  struct stat link {};
  ASSERT_EQ(::lstat((d / "dest/src (1)/dir-link").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));

  auto into_self = bridge.invoke("move_paths", {{"sources", {d / "dest"}}, {"destDir", d / "dest/src (1)"}});
  EXPECT_EQ(into_self.error(), "无效的参数 (os error 22)");
  auto root = bridge.invoke("move_paths", {{"sources", {"/"}}, {"destDir", d / "dest"}});
  EXPECT_EQ(root.error(), "无效的源路径");
  auto missing = bridge.invoke("move_paths", {{"sources", {d / "gone"}}, {"destDir", d / "dest"}});
  EXPECT_EQ(missing.error(), "移动文件失败: 没有那个文件或目录 (os error 2)");
}

// /dev/shm is a tmpfs of its own, so a move there from the test folder crosses file systems.
TEST(MovePaths, AcrossFileSystemsCopiesThenRemovesTheSource) {
  struct stat shm {
  }, root{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(std::getenv("KELO_TEST_ROOT"), &root) != 0 ||
      shm.st_dev == root.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm to move across";
  ScratchDir d;
  fill_tree(d);
  ScratchDir other("/dev/shm");
  auto moved = move_paths({d / "src", d / "outside/far.txt"}, other.path());
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, 2u);
  expect_copied_tree(other / "src", d / "outside");
  EXPECT_EQ(test::read_text(other / "far.txt"), "far");
  EXPECT_FALSE(test::exists_own(d / "src"));
  EXPECT_FALSE(test::exists_own(d / "outside/far.txt"));
  // The source's link to a folder went as a link: the folder it led to is still there.
  EXPECT_TRUE(test::exists_own(d / "outside"));
}

TEST(MovePaths, LinkToAFolderAcrossFileSystemsLeavesTheTarget) {
  struct stat shm {
  }, root{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(std::getenv("KELO_TEST_ROOT"), &root) != 0 ||
      shm.st_dev == root.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm to move across";
  ScratchDir d;
  d.file("target/keep.txt", "keep");
  d.link("link", d / "target");
  ScratchDir other("/dev/shm");
  auto moved = move_paths({d / "link"}, other.path());
  ASSERT_TRUE(moved) << moved.error();
  std::error_code ec;
  EXPECT_EQ(std::filesystem::read_symlink(other / "link", ec).string(), d / "target");
  EXPECT_EQ(test::read_text(other / "link/keep.txt"), "keep");
  EXPECT_FALSE(test::exists_own(d / "link"));
  EXPECT_EQ(test::read_text(d / "target/keep.txt"), "keep");
}

// A source ending in ".." names no item by its text: it is the folder it leads to, and takes that folder's
// name, in every command that places a source under its own name (and a new item wanted there).
TEST(SourceNames, APathEndingInDotDotIsNamedByTheFolderItLeadsTo) {
  test::TransferBridge bridge;
  const auto job_outcome = [&](const std::string& source, const std::string& into, const char* op) {
    const Json job =
        bridge.wait_final(bridge.enqueue({{"sources", {source}}, {"destDir", into}, {"op", op}}));
    return job["status"] == "done" ? std::string() : job.dump();
  };
  struct Route {
    std::string name;
    std::function<std::string(const std::string& source, const std::string& into)> run;  // "" or the failure
    bool moves = false;
  };
  const std::vector<Route> routes = {
      {"copy_paths",
       [](const std::string& source, const std::string& into) {
         auto done = copy_paths({source}, into);
         return done ? std::string() : done.error();
       }},
      {"move_paths",
       [](const std::string& source, const std::string& into) {
         auto done = move_paths({source}, into);
         return done ? std::string() : done.error();
       },
       true},
      {"queued copy",
       [&](const std::string& s, const std::string& into) { return job_outcome(s, into, "copy"); }},
      {"queued move",
       [&](const std::string& s, const std::string& into) { return job_outcome(s, into, "move"); }, true},
      {"new_folder",
       [](const std::string& wanted, const std::string&) {
         auto made = new_folder(wanted);
         return made ? std::string() : made.error();
       }},
  };
  struct Source {
    std::string path;    // below the scratch folder
    std::string folder;  // the folder it leads to, whose name the copy or move takes
  };
  const std::vector<Source> sources = {
      {"d1/sub/..", "d1"},
      {"d1/sub/../", "d1"},
      {"d1/sub/../.", "d1"},
      {"d1/sub/.", "d1/sub"},
      // After a link, "." and ".." are read as the system reads them: in the folder the link leads to.
      {"to-inner/..", "far"},
      {"to-inner/.", "far/inner"},
  };
  for (const auto& route : routes) {
    for (const auto& source : sources) {
      SCOPED_TRACE(route.name + " of " + source.path);
      ScratchDir d;
      d.file("d1/mark.txt", "d1");
      d.file("d1/sub/mark.txt", "sub");
      d.file("far/mark.txt", "far");
      d.file("far/inner/mark.txt", "inner");
      d.link("to-inner", d / "far/inner");
      const std::string name = *last_component(source.folder);
      const std::string home = parent_of(d / source.folder);  // the folder holding it: a copy there is "(1)"
      ASSERT_EQ(route.run(d / source.path, home), "");
      const std::string made = home + "/" + name + " (1)";
      if (route.name == "new_folder") {
        EXPECT_TRUE(std::filesystem::is_empty(made));
      } else {
        EXPECT_EQ(test::read_text(made + "/mark.txt"), name);
        EXPECT_EQ(test::exists_own(d / source.folder), !route.moves);
        if (route.name.starts_with("queued")) {
          const Json results = bridge.invoke("transfer_list").value.back()["results"];
          EXPECT_EQ(results[0]["dest"], made);
        }
      }
      EXPECT_FALSE(test::exists_own(home + "/ (1)"));
    }
  }
}

}  // namespace
}  // namespace kelo::files
