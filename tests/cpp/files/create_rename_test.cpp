/*
 * Checks free-name selection by direct calls, then the create, rename and canonicalize commands
 * through a TestBridge, on real entries in a ScratchDir that each test makes for itself. Both
 * layers meet at the dangling link: the name check counts it as free, so the final system call has
 * to be what refuses to overwrite it. Failures are compared as whole messages, errno number
 * included, so a change of wording breaks these tests.
 */
#include <gtest/gtest.h>

#include "files/free_names.hpp"
#include "files/fs_fixture.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TestBridge;

// The number goes before the last dot, so x.tar.gz becomes x.tar (1).gz. A dot in first place
// starts no extension: .env gets its number at the end, while .env.local is split at its second
// dot.
TEST(FreeNames, NumberedSiblingsKeepTheExtension) {
  ScratchDir d;
  struct Case {
    std::string taken;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a.txt", "a (1).txt"},
      {".env", ".env (1)"},
      {"notes.", "notes (1)."},
      {"plain", "plain (1)"},
      {"x.tar.gz", "x.tar (1).gz"},
      {".env.local", ".env (1).local"},
      {"新建文本.txt", "新建文本 (1).txt"},
  };
  for (const auto& c : cases) {
    d.file(c.taken);
    // Both functions are asked in turn and must agree, which also shows that neither creates the
    // file: otherwise the second would find (1) taken and answer (2).
    EXPECT_EQ(unique_child_name(d / c.taken), d / c.expected) << c.taken;
    EXPECT_EQ(unique_target_path(d.path(), c.taken), d / c.expected) << c.taken;
  }
  EXPECT_EQ(unique_child_name(d / "free.txt"), d / "free.txt");
  // A dangling link is free by the followed status.
  d.link("dangling", "nowhere");
  EXPECT_EQ(unique_child_name(d / "dangling"), d / "dangling");
}

TEST(FreeNames, AllNineHundredNinetyNineTakenFallsBackToTheTime) {
  ScratchDir d;
  d.file("r.txt");
  for (int n = 1; n <= 999; ++n)
    d.file("r (" + std::to_string(n) + ").txt");
  const std::string name = unique_child_name(d / "r.txt");
  ASSERT_TRUE(name.starts_with(d / "r (")) << name;
  ASSERT_TRUE(name.ends_with(").txt")) << name;
  // What is left after cutting the prefix and the five characters of ").txt" is the number itself.
  // Thirteen digits is the width of a present-day millisecond count, so a plain counter going on
  // to 1000 would fail.
  const std::string digits = name.substr((d / "r (").size(), name.size() - (d / "r (").size() - 5);
  EXPECT_GE(digits.size(), 13u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
}

TEST(NewItems, TakeAFreeNameAndAnswerIt) {
  ScratchDir d;
  d.dir("新建文件夹");
  d.dir("新建文件夹 (1)");
  d.file("新建文本.txt");
  TestBridge bridge;
  auto folder = bridge.invoke("new_folder", {{"path", d / "新建文件夹"}});
  ASSERT_TRUE(folder.ok) << folder.error();
  // The plain name and (1) are both taken, so the answer has to be (2). The page learns the real
  // name only from this value.
  EXPECT_EQ(folder.value, d / "新建文件夹 (2)");
  EXPECT_TRUE(std::filesystem::is_directory(d / "新建文件夹 (2)"));
  auto file = bridge.invoke("new_file", {{"path", d / "新建文本.txt"}});
  ASSERT_TRUE(file.ok) << file.error();
  EXPECT_EQ(file.value, d / "新建文本 (1).txt");
  EXPECT_EQ(std::filesystem::file_size(d / "新建文本 (1).txt"), 0u);

  // The free-name test passes a dangling link, the creation refuses it rather than writing through it.
  d.link("trap.txt", d / "elsewhere.txt");
  auto trapped = bridge.invoke("new_file", {{"path", d / "trap.txt"}});
  EXPECT_EQ(trapped.error(), "新建文件失败: 文件已存在 (os error 17)");
  EXPECT_FALSE(test::exists_own(d / "elsewhere.txt"));
  auto no_parent = bridge.invoke("new_folder", {{"path", d / "missing/sub"}});
  // Only the last component is created; a missing parent is an error and is not made on the way.
  EXPECT_EQ(no_parent.error(), "新建文件夹失败: 没有那个文件或目录 (os error 2)");
}

TEST(RenamePath, NeverReplacesAnExistingName) {
  ScratchDir d;
  d.file("a.txt", "a");
  d.file("b.txt", "b");
  TestBridge bridge;
  auto onto = bridge.invoke("rename_path", {{"oldPath", d / "a.txt"}, {"newPath", d / "b.txt"}});
  EXPECT_EQ(onto.error(), "目标名称已存在");
  EXPECT_EQ(test::read_text(d / "a.txt"), "a");
  EXPECT_EQ(test::read_text(d / "b.txt"), "b");

  // A dangling link under the new name passes the test but the rename itself refuses to replace it.
  d.link("c.txt", "nowhere");
  auto over_link = bridge.invoke("rename_path", {{"oldPath", d / "a.txt"}, {"newPath", d / "c.txt"}});
  EXPECT_EQ(over_link.error(), "重命名失败: 文件已存在 (os error 17)");
  EXPECT_EQ(test::read_text(d / "a.txt"), "a");

  // The source is still a.txt because both refusals above left it in place. The new name differs
  // only in case, which must not count as taken.
  auto ok = bridge.invoke("rename_path", {{"oldPath", d / "a.txt"}, {"newPath", d / "A.txt"}});
  ASSERT_TRUE(ok.ok) << ok.error();
  EXPECT_TRUE(ok.value.is_null());
  EXPECT_EQ(test::read_text(d / "A.txt"), "a");

  auto missing = bridge.invoke("rename_path", {{"oldPath", d / "gone"}, {"newPath", d / "new"}});
  EXPECT_EQ(missing.error(), "重命名失败: 没有那个文件或目录 (os error 2)");
  auto half = bridge.invoke("rename_path", Json::object());
  EXPECT_NE(half.error().find("`oldPath`"), std::string::npos);
  // Arguments are read in order and the first missing one ends the call, so newPath is not
  // mentioned.
  EXPECT_EQ(half.error().find("newPath"), std::string::npos);
}

TEST(Canonicalize, FollowsLinksAndNamesTheMissingPath) {
  ScratchDir d;
  d.dir("real/sub");
  d.link("via", d / "real");
  TestBridge bridge;
  auto answer = bridge.invoke("canonicalize", {{"path", d / "via/./sub/../sub"}});
  ASSERT_TRUE(answer.ok) << answer.error();
  // The expected path is canonicalized too, since the scratch folder may itself lie behind a link.
  EXPECT_EQ(answer.value, std::filesystem::canonical(d / "real/sub").string());
  auto missing = bridge.invoke("canonicalize", {{"path", d / "nope"}});
  EXPECT_EQ(missing.error(), "路径无效 " + (d / "nope") + ": 没有那个文件或目录 (os error 2)");
}

}  // namespace
}  // namespace kelo::files
