// Failures that root never sees, provoked by the means root has: the immutable attribute, a mount below a
// folder, and a user without privileges for the permission cases.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/copy_move.hpp"
#include "files/fs_fixture.hpp"
#include "files/op_result.hpp"
#include "files/removal.hpp"
#include "files/unprivileged_fixture.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::set_immutable;
using test::TestBridge;

TEST(RemovalAsRoot, ImmutableFileIsReadOnly) {
  ScratchDir d;
  const std::string file = d.file("fixed.txt", "x");
  if (!set_immutable(file, true)) GTEST_SKIP() << "the immutable attribute cannot be set here";
  TestBridge bridge;
  auto deleted = bridge.invoke("delete_paths", {{"paths", {file}}});
  auto trashed = bridge.invoke("trash_paths", {{"paths", {file}}});
  set_immutable(file, false);
  ASSERT_TRUE(deleted.ok && trashed.ok);
  ASSERT_EQ(deleted.value["failed"].size(), 1u) << deleted.value.dump();
  EXPECT_EQ(deleted.value["failed"][0]["code"], "read_only");
  EXPECT_EQ(deleted.value["failed"][0]["message"], "文件为只读，无法删除");
  EXPECT_EQ(deleted.value["failed"][0]["detail"], "不允许的操作 (os error 1)");
  ASSERT_EQ(trashed.value["failed"].size(), 1u) << trashed.value.dump();
  EXPECT_EQ(trashed.value["failed"][0]["code"], "read_only");
  // The mover's own sentence names the system's message: it is shown as every other system error is.
  EXPECT_EQ(trashed.value["failed"][0]["detail"], "不允许的操作 (os error 1)");
  EXPECT_TRUE(test::exists_own(file));
}

// One file that cannot go among many that several threads remove: the folder is reported with that file's
// failure, and the file and the folder stay.
TEST(RemovalAsRoot, ALargeFolderWithOneFixedFileStaysWithIt) {
  ScratchDir d;
  for (int i = 0; i < 300; ++i)
    d.file("big/f" + std::to_string(i) + ".txt", "f");
  const std::string fixed = d / "big/f150.txt";
  if (!set_immutable(fixed, true)) GTEST_SKIP() << "the immutable attribute cannot be set here";
  TestBridge bridge;
  auto answer = bridge.invoke("delete_paths", {{"paths", {d / "big"}}});
  set_immutable(fixed, false);
  ASSERT_TRUE(answer.ok);
  ASSERT_EQ(answer.value["failed"].size(), 1u) << answer.value.dump();
  EXPECT_EQ(answer.value["failed"][0]["path"], d / "big");
  EXPECT_EQ(answer.value["failed"][0]["detail"], "不允许的操作 (os error 1)");
  EXPECT_TRUE(answer.value["succeeded"].empty());
  EXPECT_EQ(test::read_text(fixed), "f");
}

TEST(RemovalAsRoot, OneFixedFileAmongManyPathsFailsAlone) {
  ScratchDir d;
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i)
    paths.push_back(d.file("many/f" + std::to_string(i) + ".txt", "f"));
  if (!set_immutable(paths[200], true)) GTEST_SKIP() << "the immutable attribute cannot be set here";
  TestBridge bridge;
  auto answer = bridge.invoke("delete_paths", {{"paths", paths}});
  set_immutable(paths[200], false);
  ASSERT_TRUE(answer.ok);
  ASSERT_EQ(answer.value["failed"].size(), 1u) << answer.value.dump();
  EXPECT_EQ(answer.value["failed"][0]["path"], paths[200]);
  EXPECT_EQ(answer.value["failed"][0]["code"], "read_only");
  std::vector<std::string> gone = paths;
  gone.erase(gone.begin() + 200);
  EXPECT_EQ(answer.value["succeeded"], Json(gone));
  EXPECT_TRUE(test::exists_own(paths[200]));
  EXPECT_FALSE(test::exists_own(paths[199]));
}

class MountBelow : public ::testing::Test {
 protected:
  void SetUp() override {
    d_.file("box/before.txt", "b");
    mount_ = d_.dir("box/mnt");
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted_ = true;
    d_.file("box/mnt/inside.txt", "i");
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }
  ScratchDir d_;
  std::string mount_;
  bool mounted_ = false;
};

TEST_F(MountBelow, DeleteNeverEntersAnotherFileSystem) {
  TestBridge bridge;
  auto answer = bridge.invoke("delete_paths", {{"paths", {d_ / "box"}}});
  ASSERT_TRUE(answer.ok);
  ASSERT_EQ(answer.value["failed"].size(), 1u) << answer.value.dump();
  EXPECT_EQ(answer.value["failed"][0]["code"], "locked");
  EXPECT_EQ(answer.value["failed"][0]["message"], "文件正在被其他程序使用，无法删除");
  EXPECT_EQ(answer.value["failed"][0]["detail"], "设备或资源忙 (os error 16)");
  EXPECT_EQ(test::read_text(d_ / "box/mnt/inside.txt"), "i");
  // The mount point itself is refused outright.
  auto direct = bridge.invoke("delete_paths", {{"paths", {mount_}}});
  EXPECT_EQ(direct.value["failed"][0]["code"], "permission");
  EXPECT_EQ(test::read_text(d_ / "box/mnt/inside.txt"), "i");
}

TEST_F(MountBelow, CopyTakesTheMountPointAsAnEmptyFolder) {
  d_.dir("dest");
  auto copied = copy_paths({d_ / "box"}, d_ / "dest");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(test::read_text(d_ / "dest/box/before.txt"), "b");
  EXPECT_TRUE(std::filesystem::is_directory(d_ / "dest/box/mnt"));
  EXPECT_FALSE(test::exists_own(d_ / "dest/box/mnt/inside.txt"));
}

class Unprivileged : public test::Unprivileged {
 protected:
  Json delete_as_user(const std::vector<std::string>& paths) {
    return as_user([&] { return core::to_compact_json(write_fs_op_result(delete_paths(paths))); });
  }
  Json trash_as_user(const std::vector<std::string>& paths) {
    return as_user([&] { return core::to_compact_json(write_fs_op_result(trash_paths(paths))); });
  }
};

TEST_F(Unprivileged, PermissionAndReadOnlyAreTold) {
  // Outside the private test root, which the user could not enter.
  ScratchDir d("/tmp");
  ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
  const std::string ro_dir = d.dir("ro-dir");
  const std::string inner = d.file("ro-dir/inner.txt", "i");
  const std::string locked_in = d.dir("not-mine");
  const std::string writable = d.file("not-mine/writable.txt", "w");
  const std::string no_write = d.file("not-mine/no-write.txt", "n");
  ASSERT_EQ(::chmod(no_write.c_str(), 0444), 0);
  const std::string own = d.file("own.txt", "o");
  ASSERT_EQ(::chown(own.c_str(), uid_, gid_), 0);
  ASSERT_EQ(::chmod(d.path().c_str(), 0777), 0);
  for (const auto& p : {ro_dir, inner})
    ASSERT_EQ(::chown(p.c_str(), uid_, gid_), 0);
  ASSERT_EQ(::chmod(ro_dir.c_str(), 0555), 0);

  // Without root the folder of "someone else" is our own, so only the read-only folder tells anything.
  const bool as_root = !name_.empty();
  std::vector<std::string> paths = {inner, ro_dir};
  std::vector<std::pair<std::string, std::string>> expected = {
      {inner, "permission"},  // a writable file in a folder the user may not change
      {ro_dir, "read_only"},  // the folder itself has no write permission
  };
  if (as_root) {
    paths.insert(paths.end(), {writable, no_write});
    expected.insert(expected.end(), {
                                        {writable, "permission"},  // someone else's folder
                                        {no_write, "read_only"},  // ... and the file cannot be written either
                                    });
  }
  paths.insert(paths.end(), {own, d / "missing"});
  const Json answer = delete_as_user(paths);
  ASSERT_FALSE(answer.is_null()) << "the child failed";
  EXPECT_EQ(answer["succeeded"], Json::array({own, d / "missing"}));
  ASSERT_EQ(answer["failed"].size(), expected.size()) << answer.dump();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(answer["failed"][i]["path"], expected[i].first);
    EXPECT_EQ(answer["failed"][i]["code"], expected[i].second) << expected[i].first;
    EXPECT_EQ(answer["failed"][i]["detail"], "权限不够 (os error 13)");
  }
  EXPECT_TRUE(test::exists_own(inner));
  EXPECT_TRUE(test::exists_own(no_write));
}

// A status that cannot be read is not a path that is gone: only "no such file" is. A file in a folder that
// may not be searched stays, and both removals say why.
TEST_F(Unprivileged, WhatCannotBeReachedIsAFailureNotGone) {
  ScratchDir d("/tmp");
  ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
  const std::string inside = d.file("shut/inside.txt", "i");
  const std::string deeper = d.file("shut/sub/deeper.txt", "d");
  ASSERT_EQ(::chmod((d / "shut").c_str(), 0), 0);
  const std::vector<std::string> paths = {inside, d / "missing", deeper};
  for (const bool trash : {true, false}) {
    SCOPED_TRACE(trash ? "trash_paths" : "delete_paths");
    const Json answer = trash ? trash_as_user(paths) : delete_as_user(paths);
    ASSERT_FALSE(answer.is_null()) << "the child failed";
    EXPECT_EQ(answer["succeeded"], Json::array({d / "missing"}));
    ASSERT_EQ(answer["failed"].size(), 2u) << answer.dump();
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(answer["failed"][i]["path"], i == 0 ? inside : deeper);
      EXPECT_EQ(answer["failed"][i]["code"], "permission");
      EXPECT_EQ(answer["failed"][i]["message"], "没有删除权限（可能需要管理员权限）");
      EXPECT_EQ(answer["failed"][i]["detail"], "权限不够 (os error 13)");
    }
  }
  ASSERT_EQ(::chmod((d / "shut").c_str(), 0755), 0);
  EXPECT_EQ(test::read_text(inside), "i");
  EXPECT_EQ(test::read_text(deeper), "d");
}

}  // namespace
}  // namespace kelo::files
