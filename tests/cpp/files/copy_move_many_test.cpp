// Many items given to copy_paths or move_paths at once are copied together, yet the answer and what stands on
// disk are those of giving the same items one call each, in order, up to the first failure.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/copy_move.hpp"
#include "files/fs_fixture.hpp"

namespace kelo::files {
namespace {

using test::ScratchDir;
using test::set_immutable;
using Sources = std::vector<std::string>;
using Command = std::expected<std::uint64_t, std::string> (*)(const Sources&, const std::string&);

// What a tree holds, entry by entry: a file's bytes, a folder, a link's text. Links are never followed.
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    const std::string rel = path.substr(root.size() + 1);
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
      out[rel] = "gone";
    } else if (S_ISLNK(own.st_mode)) {
      out[rel] = "link " + std::filesystem::read_symlink(path, ec).string();
    } else if (S_ISDIR(own.st_mode)) {
      out[rel] = "folder";
    } else if (S_ISREG(own.st_mode)) {
      out[rel] = "file " + test::read_text(path);
    } else {
      out[rel] = "special";
    }
  }
  return out;
}

std::string answer_of(const std::expected<std::uint64_t, std::string>& answer) {
  return answer ? "done " + std::to_string(*answer) : "error " + answer.error();
}

// The items given one call each, stopping at the first failure.
std::expected<std::uint64_t, std::string> one_by_one(Command command, const Sources& sources,
                                                     const std::string& dest) {
  std::uint64_t done = 0;
  for (const auto& source : sources) {
    auto answer = command({source}, dest);
    if (!answer) return answer;
    done += *answer;
  }
  return done;
}

// root/f<from>.txt ... root/f<to - 1>.txt
Sources files(const std::string& root, int from, int to) {
  Sources out;
  for (int i = from; i < to; ++i)
    out.push_back(root + "/f" + std::to_string(i) + ".txt");
  return out;
}

Sources joined(std::initializer_list<Sources> parts) {
  Sources out;
  for (const auto& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Enough small files for the batch to share out to several workers, a folder with a folder in it, one
// holding a FIFO after a file, links to a folder elsewhere and to a file beside them, and a FIFO.
void fill(const ScratchDir& d, const std::string& rel, int count) {
  for (int i = 0; i < count; ++i)
    d.file(rel + "/f" + std::to_string(i) + ".txt", "content " + std::to_string(i));
  d.file(rel + "/box/a.txt", "a");
  d.file(rel + "/box/sub/b.txt", "b");
  d.file(rel + "/box2/a.txt", "a2");
  ASSERT_EQ(::mkfifo((d / (rel + "/box2/pipe")).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((d / (rel + "/pipe")).c_str(), 0600), 0);
  d.link(rel + "/to-outside", d / "outside");
  d.link(rel + "/to-f5", "f5.txt");
}

TEST(CopyPathsMany, AnswerAndTreeAreThoseOfOneItemAtATime) {
  ScratchDir d;
  fill(d, "src", 300);
  d.file("outside/far.txt", "far");
  d.file("other/f7.txt", "twin");
  const std::string src = d / "src";
  struct Case {
    std::string name;
    std::function<Sources(const std::string& dest)> sources;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"files, one name twice",
       [&](const std::string&) {
         return joined({files(src, 0, 150), {d / "other/f7.txt"}, files(src, 150, 300)});
       },
       "done 301"},
      {"folders and links among files",
       [&](const std::string&) {
         return joined({files(src, 0, 100),
                        {src + "/box"},
                        files(src, 100, 200),
                        {src + "/to-outside", src + "/to-f5"},
                        files(src, 200, 300)});
       },
       "done 303"},
      {"a source that cannot be copied",
       [&](const std::string&) {
         return joined({files(src, 0, 150), {src + "/pipe"}, files(src, 150, 300)});
       },
       "error 复制文件失败: 不支持的操作 (os error 95)"},
      {"a missing source",
       [&](const std::string&) {
         return joined({files(src, 0, 100), {src + "/gone"}, files(src, 100, 300)});
       },
       "error 复制文件失败: 没有那个文件或目录 (os error 2)"},
      {"a folder holding what cannot be copied",
       [&](const std::string&) {
         return joined({files(src, 0, 100), {src + "/box2"}, files(src, 100, 300)});
       },
       "error 复制失败: 不支持的操作 (os error 95)"},
      {"an item inside an earlier item's copy",
       [&](const std::string& dest) {
         return joined({files(src, 0, 100), {src + "/box", dest + "/box/sub"}, files(src, 100, 300)});
       },
       "done 302"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string many = d.dir("many" + std::to_string(i));
    const std::string single = d.dir("single" + std::to_string(i));
    EXPECT_EQ(answer_of(copy_paths(c.sources(many), many)), c.answer);
    EXPECT_EQ(answer_of(one_by_one(copy_paths, c.sources(single), single)), c.answer);
    const auto tree = tree_of(many);
    EXPECT_EQ(tree, tree_of(single));
    if (i == 1) {
      // A link to a folder is made again as a link; one to a file brings the file.
      EXPECT_EQ(tree.at("to-outside"), "link " + d / "outside");
      EXPECT_EQ(tree.at("to-f5"), "file content 5");
      EXPECT_EQ(tree.at("box/sub/b.txt"), "file b");
    }
  }
}

// /dev/shm is a tmpfs of its own: a move there from the test folder copies and then removes the source,
// while a move from another folder of /dev/shm is a rename.
TEST(MovePathsMany, AcrossFileSystemsAnswerAndTreesAreThoseOfOneItemAtATime) {
  struct stat shm_st {
  }, root_st{};
  if (::stat("/dev/shm", &shm_st) != 0 || ::stat(std::getenv("KELO_TEST_ROOT"), &root_st) != 0 ||
      shm_st.st_dev == root_st.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm to move across";
  ScratchDir d;
  ScratchDir shm("/dev/shm");
  d.file("outside/far.txt", "far");
  struct Case {
    std::string name;
    std::function<Sources(const std::string& root, const std::string& near)> sources;
    std::string answer;
    bool fixed = false;  // root/f3.txt cannot be removed
  };
  const std::vector<Case> cases = {
      {"files, folders and links",
       [](const std::string& r, const std::string&) {
         return joined({files(r, 0, 100), {r + "/box", r + "/to-outside"}, files(r, 100, 200)});
       },
       "done 202"},
      {"a source that cannot be copied",
       [](const std::string& r, const std::string&) {
         return joined({files(r, 0, 100), {r + "/pipe"}, files(r, 100, 200)});
       },
       "error 移动文件失败: 不支持的操作 (os error 95)"},
      {"a source that cannot be removed after its copy",
       [](const std::string& r, const std::string&) { return files(r, 0, 200); },
       "error 清理源文件失败: 不允许的操作 (os error 1)", true},
      {"renames on the target's file system in their places",
       [](const std::string& r, const std::string& n) {
         return joined({files(r, 0, 50), {n + "/near0"}, files(r, 50, 100), {r + "/box2", n + "/near1"}});
       },
       "error 移动失败: 不支持的操作 (os error 95)"},
      {"a file inside a folder moved before it",
       [](const std::string& r, const std::string&) {
         return joined({files(r, 0, 50), {r + "/box", r + "/box/sub/b.txt"}});
       },
       "error 移动文件失败: 没有那个文件或目录 (os error 2)"},
      {"a folder after a file inside it",
       [](const std::string& r, const std::string&) {
         return joined({files(r, 0, 50), {r + "/box/a.txt", r + "/box"}, files(r, 50, 100)});
       },
       "done 102"},
      // Its file moved away before it, the link leads nowhere and goes as the link itself.
      {"a link after the file it leads to",
       [](const std::string& r, const std::string&) {
         return joined({files(r, 0, 50), {r + "/to-f5"}});
       },
       "done 51"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(i);
    std::vector<std::string> fixed;
    for (const std::string side : {"many", "single"}) {
      fill(d, side + n, 200);
      shm.file("near-" + side + n + "/near0", "near0");
      shm.file("near-" + side + n + "/near1", "near1");
      shm.dir("dest-" + side + n);
      if (c.fixed) fixed.push_back(d / (side + n + "/f3.txt"));
    }
    bool fixable = true;
    for (const auto& path : fixed)
      fixable = set_immutable(path, true) && fixable;
    if (!fixable) {
      for (const auto& path : fixed)
        set_immutable(path, false);
      std::cout << "[  SKIPPED ] " << c.name << ": the immutable attribute cannot be set here\n";
      continue;
    }
    const std::string many = d / ("many" + n);
    const std::string single = d / ("single" + n);
    EXPECT_EQ(answer_of(move_paths(c.sources(many, shm / ("near-many" + n)), shm / ("dest-many" + n))),
              c.answer);
    EXPECT_EQ(answer_of(one_by_one(move_paths, c.sources(single, shm / ("near-single" + n)),
                                   shm / ("dest-single" + n))),
              c.answer);
    for (const auto& path : fixed)
      set_immutable(path, false);
    const auto dest_tree = tree_of(shm / ("dest-many" + n));
    EXPECT_EQ(dest_tree, tree_of(shm / ("dest-single" + n)));
    EXPECT_EQ(tree_of(many), tree_of(single));
    EXPECT_EQ(tree_of(shm / ("near-many" + n)), tree_of(shm / ("near-single" + n)));
    if (i == 0) {
      // The link went as a link: the folder it led to is still there, and nothing is left of the items.
      EXPECT_EQ(dest_tree.at("to-outside"), "link " + d / "outside");
      EXPECT_EQ(test::read_text(d / "outside/far.txt"), "far");
      EXPECT_FALSE(test::exists_own(many + "/box"));
      EXPECT_FALSE(test::exists_own(many + "/f199.txt"));
    }
    if (c.fixed) {
      // The move stopped at the file it could not remove: its copy stands, the copies after it do not.
      EXPECT_EQ(dest_tree.at("f3.txt"), "file content 3");
      EXPECT_FALSE(dest_tree.contains("f4.txt"));
      EXPECT_TRUE(test::exists_own(many + "/f4.txt"));
    }
  }
}

}  // namespace
}  // namespace kelo::files
