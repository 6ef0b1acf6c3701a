// Paths that would make a command act on another item than the one the page named: a NUL cuts the name
// short, a relative path resolves against the folder the process was started from. Every command that takes
// a path refuses both and leaves the tree as it was.
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <filesystem>
#include <map>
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

// The system's Chinese text for EINVAL followed by its number. Most cases below compare the whole
// message, so the wording after each command's own prefix is pinned too.
const std::string kInvalid = "无效的参数 (os error 22)";

// Every entry below root with what identifies its state: type, bytes or link target.
std::map<std::string, std::string> tree_of(const std::string& root) {
  // Keyed by path, so two snapshots compare equal whatever order the folders were read in.
  std::map<std::string, std::string> out;
  // The iterator does not follow links to folders by default: such a link gets an entry of its own
  // and nothing behind it is listed.
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
    const std::string p = it->path().string();
    // The key keeps its leading slash: below root "/t/a", the item "/t/a/note.txt" becomes
    // "/note.txt".
    const auto rel = p.substr(root.size());
    // Links have to be asked about first, because is_directory() follows them and would record a
    // link to a folder as "dir", losing its target.
    if (it->is_symlink()) {
      out[rel] = "link " + std::filesystem::read_symlink(p).string();
    } else if (it->is_directory()) {
      out[rel] = "dir";
    } else {
      out[rel] = "file " + test::read_text(p);
    }
  }
  return out;
}

// What a case expects of the answer.
enum class Expect {
  Error,     // the call fails with `text`
  Refused,   // an FsOpResult with the one path failed as "invalid_name"
  Empty,     // an empty list
  NoSize,    // one folder-size result that has an error and no size
  JobError,  // a transfer job that ends "error" with `text`
};

// One call and what it must answer. The text is compared only for Error and JobError; its default
// lets the other cases leave it out.
struct Case {
  std::string name;
  std::string command;
  Json args;
  Expect expect;
  std::string text = {};
};

// Runs one case. A failed ASSERT returns from this function only, so the caller's loop goes on to
// the next case, and the trace puts the case's name beside each failure.
void check(TransferBridge& bridge, const Case& c) {
  SCOPED_TRACE(c.name);
  const auto answer = bridge.invoke(c.command, c.args);
  switch (c.expect) {
    case Expect::Error:
      ASSERT_FALSE(answer.ok) << answer.value.dump();
      EXPECT_EQ(answer.error(), c.text);
      break;
    case Expect::Refused:
      // The call itself succeeds here: a refused path is told inside the result, so the checks are
      // on its two lists.
      ASSERT_TRUE(answer.ok) << answer.error();
      EXPECT_TRUE(answer.value["succeeded"].empty()) << answer.value.dump();
      ASSERT_EQ(answer.value["failed"].size(), 1u) << answer.value.dump();
      EXPECT_EQ(answer.value["failed"][0]["code"], "invalid_name");
      EXPECT_EQ(answer.value["failed"][0]["detail"], kInvalid);
      break;
    case Expect::Empty:
      ASSERT_TRUE(answer.ok) << answer.error();
      // Compared with an empty array rather than tested with empty(), which would also accept null
      // or an empty object.
      EXPECT_EQ(answer.value, Json::array());
      break;
    case Expect::NoSize:
      ASSERT_TRUE(answer.ok) << answer.error();
      ASSERT_EQ(answer.value.size(), 1u) << answer.value.dump();
      EXPECT_FALSE(answer.value[0].contains("bytes")) << answer.value.dump();
      // Only the end is fixed, so whatever the command puts before the system's message is left
      // open.
      EXPECT_TRUE(answer.value[0]["error"].get<std::string>().ends_with(kInvalid)) << answer.value.dump();
      break;
    case Expect::JobError: {
      ASSERT_TRUE(answer.ok) << answer.error();
      // An accepted enqueue says nothing about the outcome. It answers with the job's number, and
      // the refusal shows only in the job's final state.
      const Json job = bridge.wait_final(answer.value.get<std::uint64_t>());
      EXPECT_EQ(job["status"], "error") << job.dump();
      EXPECT_EQ(job["message"], c.text);
      break;
    }
  }
}

// "<dir>/<before>\0<after>": the name the system would see ends at the NUL.
std::string cut(const std::string& dir, const std::string& before, const std::string& after) {
  // For "important" and ".bak" the result holds "<dir>/important", a NUL and ".bak". Read through
  // c_str() it is "<dir>/important", which is a folder that exists.
  std::string p = dir + "/" + before;
  // Appended as a single character, since a string literal "\0" converts to an empty string and
  // would add nothing.
  p.push_back('\0');
  return p + after;
}

class PathRefusal : public ::testing::Test {
 protected:
  // These names are what a misread path would land on: "important", "note.txt" and "dest" are what
  // the cut names shrink to, and "cwd" holds the items that the relative names would find.
  void SetUp() override {
    d_.file("important/deep/keep.txt", "keep");
    d_.file("note.txt", "note");
    d_.dir("dest");
    d_.file("cwd/here.txt", "here");
    d_.file("cwd/build/out.o", "obj");
  }
  // Members are destroyed in reverse order, so the bridge goes before the folder its jobs work in.
  // Keep this order.
  ScratchDir d_;
  TransferBridge bridge_;
};

// Each cut name would do visible harm if it were shortened: "important" would be deleted, trashed
// or moved, while "fresh" and "other" do not exist and would turn up as new items.
TEST_F(PathRefusal, PathsHoldingNulActOnNothing) {
  const std::string D = d_.path();
  const std::string important = cut(D, "important", ".bak");
  // Messages that repeat the path are compared as std::string, so they must carry the NUL and the
  // bytes after it as well, not just the part in front.
  const std::vector<Case> cases = {
      {"delete", "delete_paths", {{"paths", {important}}}, Expect::Refused},
      {"trash", "trash_paths", {{"paths", {important}}}, Expect::Refused},
      {"rename from",
       "rename_path",
       {{"oldPath", important}, {"newPath", D + "/renamed"}},
       Expect::Error,
       "重命名失败: " + kInvalid},
      {"rename onto",
       "rename_path",
       {{"oldPath", D + "/note.txt"}, {"newPath", cut(D, "other", "x")}},
       Expect::Error,
       "重命名失败: " + kInvalid},
      {"new file",
       "new_file",
       {{"path", cut(D, "fresh", ".txt")}},
       Expect::Error,
       "新建文件失败: " + kInvalid},
      {"new folder",
       "new_folder",
       {{"path", cut(D, "fresh", "x")}},
       Expect::Error,
       "新建文件夹失败: " + kInvalid},
      {"list",
       "list_dir",
       {{"path", important}, {"showHidden", true}},
       Expect::Error,
       "无法读取目录 " + important + ": " + kInvalid},
      {"canonicalize",
       "canonicalize",
       {{"path", important}},
       Expect::Error,
       "路径无效 " + important + ": " + kInvalid},
      {"entries", "entries_for_paths", {{"paths", {important}}}, Expect::Empty},
      {"search", "search_files", {{"root", cut(D, "important", "x")}, {"query", "keep"}}, Expect::Empty},
      {"sizes", "calc_dir_sizes", {{"paths", {important}}}, Expect::NoSize},
      {"meta", "read_file_meta", {{"path", cut(D, "note.txt", "x")}}, Expect::Error, kInvalid},
      {"copy_paths into",
       "copy_paths",
       {{"sources", {D + "/note.txt"}}, {"destDir", cut(D, "dest", "x")}},
       Expect::Error,
       "目标不是文件夹"},
      {"move_paths from",
       "move_paths",
       {{"sources", {important}}, {"destDir", D + "/dest"}},
       Expect::Error,
       "无效的源路径"},
      {"queued move from",
       "transfer_enqueue",
       {{"sources", {important}}, {"destDir", D + "/dest"}, {"op", "move"}},
       Expect::JobError,
       kInvalid},
      {"queued copy into",
       "transfer_enqueue",
       {{"sources", {D + "/note.txt"}}, {"destDir", cut(D, "dest", "x")}, {"op", "copy"}},
       Expect::JobError,
       kInvalid},
  };
  // An error answer does not prove that nothing happened, so the tree is compared as well. That is
  // done once after all cases: a difference shows which item changed, not which command changed
  // it.
  const auto before = tree_of(D);
  for (const auto& c : cases)
    check(bridge_, c);
  EXPECT_EQ(tree_of(D), before);
}

// The working folder is moved into the scratch tree, so that a relative path which did resolve
// would change something the snapshot covers.
TEST_F(PathRefusal, RelativePathsNeverResolveAgainstTheWorkingFolder) {
  const std::string D = d_.path();
  // The working folder belongs to the whole process, so the old one is kept to be put back at the
  // end.
  char previous[PATH_MAX];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir((D + "/cwd").c_str()), 0);
  // "here.txt" and "build" exist in the working folder, so resolving them would succeed and give
  // another answer. "relative-folder", "relative.txt" and "out" do not exist there, and would
  // appear in the tree if a command created them.
  const std::vector<Case> cases = {
      {"new folder",
       "new_folder",
       {{"path", "relative-folder"}},
       Expect::Error,
       "新建文件夹失败: " + kInvalid},
      {"new file", "new_file", {{"path", "relative.txt"}}, Expect::Error, "新建文件失败: " + kInvalid},
      {"list",
       "list_dir",
       {{"path", "."}, {"showHidden", true}},
       Expect::Error,
       "无法读取目录 .: " + kInvalid},
      {"canonicalize", "canonicalize", {{"path", "build"}}, Expect::Error, "路径无效 build: " + kInvalid},
      {"rename",
       "rename_path",
       {{"oldPath", "here.txt"}, {"newPath", D + "/moved.txt"}},
       Expect::Error,
       "重命名失败: " + kInvalid},
      {"delete", "delete_paths", {{"paths", {"build"}}}, Expect::Refused},
      {"trash", "trash_paths", {{"paths", {"here.txt"}}}, Expect::Refused},
      {"entries", "entries_for_paths", {{"paths", {"here.txt"}}}, Expect::Empty},
      {"search", "search_files", {{"root", "."}, {"query", "here"}}, Expect::Empty},
      {"sizes", "calc_dir_sizes", {{"paths", {"build"}}}, Expect::NoSize},
      {"meta", "read_file_meta", {{"path", "here.txt"}}, Expect::Error, kInvalid},
      {"terminal", "open_terminal", {{"path", "."}}, Expect::Error, "不是文件夹: ."},
      {"open", "open_path", {{"path", "here.txt"}}, Expect::Error, "路径无效"},
      {"copy_paths from",
       "copy_paths",
       {{"sources", {"here.txt"}}, {"destDir", D + "/dest"}},
       Expect::Error,
       "复制文件失败: " + kInvalid},
      {"copy_paths into",
       "copy_paths",
       {{"sources", {D + "/note.txt"}}, {"destDir", "build"}},
       Expect::Error,
       "目标不是文件夹"},
      {"move_paths from",
       "move_paths",
       {{"sources", {"here.txt"}}, {"destDir", D + "/dest"}},
       Expect::Error,
       "无效的源路径"},
      {"queued copy into",
       "transfer_enqueue",
       {{"sources", {D + "/note.txt"}}, {"destDir", "out"}, {"op", "copy"}},
       Expect::JobError,
       kInvalid},
      {"queued move from",
       "transfer_enqueue",
       {{"sources", {"build"}}, {"destDir", D + "/dest"}, {"op", "move"}},
       Expect::JobError,
       kInvalid},
  };
  // Taken by absolute path, so the snapshot covers "cwd" and "dest" alike and does not depend on
  // the change of folder.
  const auto before = tree_of(D);
  for (const auto& c : cases)
    check(bridge_, c);
  EXPECT_EQ(tree_of(D), before);
  // Reached even when a case fails, because the assertions in check() leave only check(). Tests
  // that run later in this process need the old folder back.
  ASSERT_EQ(::chdir(previous), 0);
}

}  // namespace
}  // namespace kelo::files
