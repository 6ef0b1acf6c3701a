/*
 * Checks that a file is replaced by way of a temporary sibling, so that its path ends up with the
 * complete new content or keeps the old one. The fixture's tests work on real files in one folder:
 * they put a link, a leftover or a folder where the temporary file goes, call the write, then read
 * back what is on disk. A failed write is identified by the stage its error carries.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "support/file_text.hpp"

#include "core/atomic_write.hpp"
#include "core/errors.hpp"

namespace fs = std::filesystem;

namespace kelo::core {
namespace {

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(std::getenv("KELO_TEST_ROOT")) / "aw";
    fs::create_directories(dir);
  }
  fs::path dir;
};

// An extension the name already has is not doubled: settings.json with json.tmp gains just .tmp,
// while current gains .json.tmp. The last extension decides for a.b.json, and the leading dot of
// .hidden does not count as one.
TEST(TempSibling, NameRule) {
  EXPECT_EQ(temp_sibling("/d/settings.json", "json.tmp"), fs::path("/d/settings.json.tmp"));
  EXPECT_EQ(temp_sibling("/d/boards/current", "json.tmp"), fs::path("/d/boards/current.json.tmp"));
  EXPECT_EQ(temp_sibling("/d/c/abc.png", "png.tmp"), fs::path("/d/c/abc.png.tmp"));
  EXPECT_EQ(temp_sibling("/d/a.b.json", "json.tmp"), fs::path("/d/a.b.json.tmp"));
  EXPECT_EQ(temp_sibling("/d/.hidden", "json.tmp"), fs::path("/d/.hidden.json.tmp"));
}

TEST_F(AtomicWrite, WritesAndReplaces) {
  const fs::path target = dir / "doc.json";
  ASSERT_TRUE(atomic_write(target, "one").has_value());
  ASSERT_TRUE(atomic_write(target, "two").has_value());
  EXPECT_EQ(test::read_file(target), "two");
  EXPECT_FALSE(fs::exists(dir / "doc.json.tmp"));
}

TEST_F(AtomicWrite, StaleOrLinkedTempIsNeverFollowed) {
  const fs::path target = dir / "doc.json";
  const fs::path victim = dir / "victim.txt";
  { std::ofstream(victim) << "keep me"; }
  // Opening this path for writing without removing the link first would put the new text into
  // victim.txt.
  fs::create_symlink(victim, dir / "doc.json.tmp");
  ASSERT_TRUE(atomic_write(target, "new").has_value());
  EXPECT_EQ(test::read_file(victim), "keep me");
  EXPECT_EQ(test::read_file(target), "new");
  // Renaming the planted link itself onto the target would also make the target a link.
  EXPECT_FALSE(fs::is_symlink(target));

  { std::ofstream(dir / "doc.json.tmp") << "stale leftovers that are longer"; }
  // The leftover is longer than the new content, so reusing it without emptying it would leave its
  // tail after the x.
  ASSERT_TRUE(atomic_write(target, "x").has_value());
  EXPECT_EQ(test::read_file(target), "x");
}

TEST_F(AtomicWrite, FailureLeavesTheOldFileWhole) {
  const fs::path target = dir / "doc.json";
  ASSERT_TRUE(atomic_write(target, "old").has_value());
  // A folder in the temporary file's place cannot be unlinked: creating the temporary file fails.
  fs::create_directory(dir / "doc.json.tmp");
  // With something inside, the folder withstands a removal that also accepts empty folders.
  fs::create_directory(dir / "doc.json.tmp" / "inner");
  auto res = atomic_write(target, "new");
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().stage, WriteStage::CreateTemp);
  EXPECT_NE(res.error().text().find("(os error "), std::string::npos);
  EXPECT_EQ(test::read_file(target), "old");

  // Renaming over a non-empty folder fails: the temporary file stays with the new content.
  const fs::path folder_target = dir / "sub.json";
  fs::create_directories(folder_target / "x");
  auto rename_res = atomic_write(folder_target, "content");
  ASSERT_FALSE(rename_res.has_value());
  EXPECT_EQ(rename_res.error().stage, WriteStage::Rename);
  EXPECT_EQ(test::read_file(dir / "sub.json.tmp"), "content");
}

TEST(OsErrorText, Format) {
  EXPECT_EQ(os_error_text(ENOENT), "没有那个文件或目录 (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "权限不够 (os error 13)");
}

}  // namespace
}  // namespace kelo::core
