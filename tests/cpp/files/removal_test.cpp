/*
 * Runs deletion and trashing against real files in a ScratchDir: a command goes through
 * TestBridge, its whole JSON answer is compared, and then the disk is looked at. A path that
 * cannot be removed does not fail the call; it becomes an entry of "failed" while the others go
 * on. The guard, the errno table, the message texts and the wire text are also called directly, so
 * that a change in one of them shows in a small test. KELO_TEST_ROOT and XDG_DATA_HOME must be set
 * beforehand, because their values go straight into std::string.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/fs_fixture.hpp"
#include "files/op_result.hpp"
#include "files/removal.hpp"
#include "files/removal_guard.hpp"
#include "platform/paths.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TestBridge;

// One entry of "failed" as the guard's refusals give it. The lockers are empty because these paths
// are refused for what they are, not because a program holds them.
Json failure(const std::string& path, const std::string& code, const std::string& message,
             const std::string& detail) {
  return {
      {"code", code}, {"detail", detail}, {"lockers", Json::array()}, {"message", message}, {"path", path}};
}

// The texts are compared byte for byte. kInvalid goes with kEinval and kNoPermission with kEperm,
// while the message table further down uses the two messages without a system reason.
const std::string kInvalid = "文件名或路径无效";
const std::string kEinval = "无效的参数 (os error 22)";
const std::string kNoPermission = "没有删除权限（可能需要管理员权限）";
const std::string kEperm = "不允许的操作 (os error 1)";

// One request mixes a tree, a path that never existed, links and a read-only file, and every one
// of them must come back under "succeeded".
TEST(DeletePaths, RemovesTreesAndTakesLinksAsLinks) {
  ScratchDir d;
  d.file("keep/precious.txt", "x");
  d.file("tree/a/b/c.txt", "c");
  // This link lies inside the tree being removed. A recursive delete that entered it would take
  // precious.txt too, which the read of that file near the end would show.
  d.link("tree/a/to-keep", d / "keep");
  d.link("top-link", d / "keep");
  // The target does not exist, so a check that follows links would call this path missing and
  // leave the link behind.
  d.link("dangling", "nowhere");
  const std::string ro = d.file("readonly.txt", "r");
  // On Linux, removing a name needs write permission on its folder, not on the file, so mode 0444
  // must not stop the delete.
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  TestBridge bridge;
  // "never-was" counts as a success: the caller wants the path gone, and it is.
  const Json paths = {d / "tree", d / "never-was", d / "top-link", d / "dangling", ro};
  auto answer = bridge.invoke("delete_paths", {{"paths", paths}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, (Json{{"failed", Json::array()}, {"succeeded", paths}}));
  for (const auto& p : paths)
    EXPECT_FALSE(test::exists_own(p)) << p;
  EXPECT_EQ(test::read_text(d / "keep/precious.txt"), "x");
  // An empty request is valid and gives two empty lists, not an error.
  EXPECT_EQ(bridge.invoke("delete_paths", {{"paths", Json::array()}}).value,
            (Json{{"failed", Json::array()}, {"succeeded", Json::array()}}));
}

// Enough entries that several threads remove them, of every kind a folder holds.
TEST(DeletePaths, ALargeFolderGoesWholeAndItsLinksAsLinks) {
  ScratchDir d;
  d.file("keep/precious.txt", "x");
  // This makes 311 entries directly in big: 300 files, 6 subfolders (i = 0, 50, ... 250) and 5
  // links (i = 0, 60, ... 240).
  for (int i = 0; i < 300; ++i) {
    d.file("big/f" + std::to_string(i) + ".txt", "f");
    if (i % 50 == 0) d.file("big/sub" + std::to_string(i) + "/inner.txt", "i");
    if (i % 60 == 0) d.link("big/link" + std::to_string(i), d / "keep");
  }
  TestBridge bridge;
  auto answer = bridge.invoke("delete_paths", {{"paths", {d / "big"}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, (Json{{"failed", Json::array()}, {"succeeded", {d / "big"}}}));
  EXPECT_FALSE(test::exists_own(d / "big"));
  EXPECT_EQ(test::read_text(d / "keep/precious.txt"), "x");
}

// Enough paths that several threads remove them: the answer is still in the request's order, and paths that
// meet (a folder and a file in it, one path twice, one that never was) are all gone.
TEST(DeletePaths, ManyPathsAnswerInTheirOrder) {
  ScratchDir d;
  d.file("keep/precious.txt", "x");
  Json paths = Json::array();
  for (int i = 0; i < 300; ++i)
    paths.push_back(d.file("many/f" + std::to_string(i) + ".txt", "f"));
  d.file("nest/inner/deep.txt", "n");
  // The file is listed before the folder that holds it. With several threads either may go first,
  // and the one that then finds nothing must still count as a success.
  paths.push_back(d / "nest/inner/deep.txt");
  paths.push_back(d / "nest");
  // f7.txt is already in the list from the loop, so this path appears twice in the request and
  // must appear twice in the answer.
  paths.push_back(d / "many/f7.txt");
  paths.push_back(d / "never-was");
  paths.push_back(d.link("to-keep", d / "keep"));
  TestBridge bridge;
  auto answer = bridge.invoke("delete_paths", {{"paths", paths}});
  ASSERT_TRUE(answer.ok) << answer.error();
  // The comparison covers all 305 paths in order, so an answer collected in the order the threads
  // finish would fail here.
  EXPECT_EQ(answer.value, (Json{{"failed", Json::array()}, {"succeeded", paths}}));
  EXPECT_FALSE(test::exists_own(d / "nest"));
  EXPECT_FALSE(test::exists_own(d / "many/f299.txt"));
  EXPECT_EQ(test::read_text(d / "keep/precious.txt"), "x");
}

TEST(RemovalGuard, RefusesPathsThatNameNoItemOrMustStay) {
  ScratchDir d;
  // The folder must exist: "x/.." then leads to the scratch folder itself and "x/." to x, both
  // real places that a careless delete would empty.
  d.dir("x");
  const std::string home = platform::home_dir().string();
  const std::string above_home = std::getenv("KELO_TEST_ROOT");
  TestBridge bridge;
  // The order matters to the loops below. Indexes 0 to 5 name no removable item and give
  // invalid_name; indexes 6 to 8 are the home folder, the same with a trailing slash, and the
  // folder given by KELO_TEST_ROOT, which give permission.
  const Json paths = {"/", "", "relative/x", d / "x/..", d / "x/.", d / "x/./", home, home + "/", above_home};
  // Both commands must refuse the same paths with the same texts, as trashing the home folder is
  // no better than deleting it.
  for (const std::string command : {"delete_paths", "trash_paths"}) {
    auto answer = bridge.invoke(command, {{"paths", paths}});
    ASSERT_TRUE(answer.ok) << answer.error();
    Json failed = Json::array();
    for (std::size_t i = 0; i < 6; ++i)
      failed.push_back(failure(paths[i], "invalid_name", kInvalid, kEinval));
    for (std::size_t i = 6; i < paths.size(); ++i)
      failed.push_back(failure(paths[i], "permission", kNoPermission, kEperm));
    EXPECT_EQ(answer.value, (Json{{"failed", failed}, {"succeeded", Json::array()}})) << command;
    EXPECT_TRUE(test::exists_own(d / "x"));
    EXPECT_TRUE(test::exists_own(home));
  }
  // Mount points are refused as they are, without a look inside.
  for (const std::string mount : {"/proc", "/dev/shm"}) {
    // The guard is called directly here, so no removal is tried on a live mount even if the
    // refusal breaks.
    auto refused = refuse_removal(mount);
    ASSERT_TRUE(refused) << mount;
    EXPECT_EQ(refused->code, "permission");
  }
  // A link to the home folder is only a link.
  d.link("home-link", home);
  // Resolving the link before the check would make it equal to the home folder and wrongly refuse
  // it.
  EXPECT_FALSE(refuse_removal(d / "home-link"));
}

// Compares the text rather than parsed Json, because only the text shows the order of the keys:
// succeeded before failed, and path, code, message, detail, lockers within a failure.
TEST(FsOpResult, WireTextKeepsKeyOrder) {
  FsOpResult r;
  r.succeeded = {"/a"};
  // Only the code and the system's reason are given; the message in the expected text is derived
  // from the code "not_found".
  r.failed.push_back(make_failure("/b", "not_found", "没有那个文件或目录 (os error 2)"));
  EXPECT_EQ(core::to_compact_json(write_fs_op_result(r)),
            "{\"succeeded\":[\"/a\"],\"failed\":[{\"path\":\"/b\",\"code\":\"not_found\",\"message\":"
            "\"文件已不存在\",\"detail\":\"没有那个文件或目录 (os error 2)\",\"lockers\":[]}]}");
}

TEST(FailureMessage, NamesUpToFourProgramsThenCountsAll) {
  // Pids count up from 100, so two lockers of one name are still two processes. The messages must
  // therefore join them by name, not by pid.
  auto lockers = [](std::vector<std::string> names) {
    std::vector<PathLocker> out;
    std::uint32_t pid = 100;
    for (auto& n : names)
      out.push_back({pid++, n, "进程", std::nullopt, std::nullopt, false, true, false});
    return out;
  };
  EXPECT_EQ(failure_message("locked", {}), "文件正在被其他程序使用，无法删除");
  // Five different names: the first four are written out, then the total of 5, not the one left
  // over.
  EXPECT_EQ(failure_message("locked", lockers({"A", "B", "C", "D", "E"})),
            "文件正被 A、B、C、D、等 5 个程序 使用，请关闭后重试");
  EXPECT_EQ(failure_message("locked", lockers({"vim", "vim", "vim"})), "文件正被 vim 使用，请关闭后重试");
  // Five lockers but four names, since "a" comes twice. Four still fit, so no count follows, and
  // the names keep the order of their first appearance.
  EXPECT_EQ(failure_message("locked", lockers({"a", "b", "a", "c", "d"})),
            "文件正被 a、b、c、d 使用，请关闭后重试");
  // Seven lockers with six names. The count is of names, so the text says 6.
  EXPECT_EQ(failure_message("locked", lockers({"1", "2", "1", "3", "4", "5", "6"})),
            "文件正被 1、2、3、4、等 6 个程序 使用，请关闭后重试");
  const std::vector<std::pair<std::string, std::string>> table = {
      {"not_found", "文件已不存在"},
      {"read_only", "文件为只读，无法删除"},
      {"permission", kNoPermission},
      {"invalid_name", kInvalid},
      {"trash_unavailable", "回收站不可用（该驱动器可能未启用回收站）"},
      {"other", "删除失败"},
  };
  // These codes have a fixed text that does not depend on lockers.
  for (const auto& [code, message] : table)
    EXPECT_EQ(failure_message(code, {}), message);
}

// The code depends on the errno, on the state of the file and on the kind of removal, so each row
// names a path and expects one code per kind.
TEST(FailureCode, LinuxErrnoTable) {
  ScratchDir d;
  const std::string rw = d.file("rw", "x");
  const std::string ro = d.file("ro", "x");
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  struct Case {
    int err;
    std::string path;
    std::string trash_code;
    std::string delete_code;
  };
  // EPERM is paired with the file of mode 0444 and gives read_only, while EACCES on the writable
  // one gives permission. EROFS is paired with a path that does not exist, so its code cannot come
  // from a file's mode. EOPNOTSUPP is the one row where the kinds differ: only the trash can be
  // unavailable.
  const std::vector<Case> cases = {
      {ENOENT, rw, "not_found", "not_found"},
      {ENOTDIR, rw, "not_found", "not_found"},
      {EACCES, rw, "permission", "permission"},
      {EPERM, ro, "read_only", "read_only"},
      {EROFS, d / "gone", "permission", "permission"},
      {EBUSY, rw, "locked", "locked"},
      {ETXTBSY, rw, "locked", "locked"},
      {ENAMETOOLONG, rw, "invalid_name", "invalid_name"},
      {EINVAL, rw, "invalid_name", "invalid_name"},
      {EOPNOTSUPP, rw, "trash_unavailable", "other"},
      {EIO, rw, "other", "other"},
      {ENOSPC, rw, "other", "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_code(c.path, c.err, Removal::Trash), c.trash_code) << c.err;
    EXPECT_EQ(failure_code(c.path, c.err, Removal::Delete), c.delete_code) << c.err;
  }
}

std::string trash_dir() {
  return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash";
}

TEST(TrashPaths, MovesIntoTheHomeTrashWithInfo) {
  ScratchDir d;
  d.file("doc.txt", "doc");
  d.file("folder/inner.txt", "in");
  d.link("link", d / "folder");
  TestBridge bridge;
  // The missing path stands between real ones, to show that it neither stops the rest nor counts
  // as a failure.
  const Json paths = {d / "doc.txt", d / "missing", d / "folder", d / "link"};
  auto answer = bridge.invoke("trash_paths", {{"paths", paths}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, (Json{{"failed", Json::array()}, {"succeeded", paths}}));
  // Items keep their own names in the trash only while no earlier item there has the same name, so
  // these names must be new to it.
  EXPECT_EQ(test::read_text(trash_dir() + "/files/doc.txt"), "doc");
  EXPECT_EQ(test::read_text(trash_dir() + "/files/folder/inner.txt"), "in");
  struct stat st {};
  // lstat looks at the link itself. Its target was moved away in the same call, so stat would find
  // nothing.
  ASSERT_EQ(::lstat((trash_dir() + "/files/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const std::string info = test::read_text(trash_dir() + "/info/doc.txt.trashinfo");
  EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
  // The / binds before the +, so the full path is built first. It is searched for as plain text,
  // which works while the path has no characters that a .trashinfo escapes.
  EXPECT_NE(info.find("Path=" + d / "doc.txt"), std::string::npos) << info;
  EXPECT_FALSE(test::exists_own(d / "doc.txt"));
}

TEST(TrashPaths, AFileSystemWithoutTrashIsUnavailable) {
  // Equal device numbers would mean that /dev/shm and the test root share one file system, where
  // moving to the home trash could work. The test is skipped then, and also when either place
  // cannot be read.
  struct stat shm {
  }, root{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(std::getenv("KELO_TEST_ROOT"), &root) != 0 ||
      shm.st_dev == root.st_dev)
    GTEST_SKIP() << "no system tmpfs at /dev/shm";
  ScratchDir other("/dev/shm");
  const std::string file = other.file("f.txt", "f");
  TestBridge bridge;
  // The missing path still succeeds on a file system without trash, since there is nothing to
  // move.
  auto answer = bridge.invoke("trash_paths", {{"paths", {file, other / "missing"}}});
  ASSERT_TRUE(answer.ok) << answer.error();
  ASSERT_EQ(answer.value["failed"].size(), 1u) << answer.value.dump();
  EXPECT_EQ(answer.value["failed"][0]["code"], "trash_unavailable");
  EXPECT_EQ(answer.value["failed"][0]["message"], "回收站不可用（该驱动器可能未启用回收站）");
  // GIO's reason, in Chinese whatever the locale.
  EXPECT_EQ(answer.value["failed"][0]["detail"], "不支持的操作");
  EXPECT_EQ(answer.value["succeeded"], Json::array({other / "missing"}));
  // A failed move to the trash must leave the file in place and never fall back to deleting it.
  EXPECT_TRUE(test::exists_own(file));
}

}  // namespace
}  // namespace kelo::files
