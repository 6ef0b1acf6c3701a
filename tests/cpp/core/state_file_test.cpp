/*
 * Checks that reading a state file accepts regular files up to a size cap and turns everything
 * else down promptly with a fitting errno. Each case names an entry in a fresh temporary folder
 * and is read under a time limit, so a read that blocks shows up as a failure. The error's code,
 * its text and whether it counts as missing are then compared.
 */
#include "core/state_file.hpp"

#include "core/errors.hpp"
#include "core/json.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/bounded.hpp"
#include "support/file_text.hpp"

namespace kelo::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kelo-state-file-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(StateFileTest, OnlyARegularFileWithinTheCapIsReadAndNothingBlocks) {
  test::write_file(dir / "regular", "{\"a\":1}");
  // One byte over the 4096 cap, while the next file sits exactly on it and must still be read.
  test::write_file(dir / "big", std::string(4097, 'x'));
  test::write_file(dir / "at-cap", std::string(4096, 'x'));
  fs::create_directory(dir / "folder");
  // A plain blocking open of a FIFO for reading waits until a writer appears, and none does here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
  // This device never reaches an end of file, so reading it to the end would not finish.
  fs::create_symlink("/dev/zero", dir / "link-to-zero");
  fs::create_symlink(dir / "regular", dir / "link-to-regular");
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  struct Case {
    const char* name;
    int err;  // 0: read
    std::size_t size;
  };
  const Case cases[] = {
      {"regular", 0, 7},      {"link-to-regular", 0, 7},   {"at-cap", 0, 4096},
      {"missing", ENOENT, 0}, {"dangling", ENOENT, 0},     {"folder", EISDIR, 0},
      {"fifo", EINVAL, 0},    {"link-to-fifo", EINVAL, 0}, {"link-to-zero", EINVAL, 0},
      {"big", EFBIG, 0},
  };
  for (const auto& c : cases) {
    auto read = test::within(2s, c.name, [&] { return read_state_file(dir / c.name, 4096); });
    if (c.err == 0) {
      ASSERT_TRUE(read) << c.name << ": " << read.error().text;
      EXPECT_EQ(read->size(), c.size) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error().err, c.err) << c.name;
      EXPECT_EQ(read.error().text, os_error_text(c.err)) << c.name;
      // Among these cases ENOENT alone counts as missing, whether the name is absent or a link
      // dangles.
      EXPECT_EQ(read.error().missing(), c.err == ENOENT) << c.name;
    }
  }
}

TEST_F(StateFileTest, AFolderOnTheWayCountsAsMissing) {
  test::write_file(dir / "file", "x");
  // A path that runs through a plain file fails with ENOTDIR rather than ENOENT, and missing() has
  // to cover that too.
  auto read = read_state_file(dir / "file" / "inside", 4096);
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().missing());
}

}  // namespace
}  // namespace kelo::core
