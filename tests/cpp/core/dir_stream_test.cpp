/*
 * Exercises a directory stream on a real folder holding a file, a hidden file, a subfolder and a
 * link to that subfolder. The stream is opened by path, by name relative to a parent descriptor,
 * or from a descriptor handed over to it. The tests check the listing, the errno given when
 * opening fails, and that a handed-over descriptor gets closed on success and on refusal alike.
 */
#include "core/dir_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/file_text.hpp"

namespace kelo::core {
namespace {

namespace fs = std::filesystem;

class DirStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("kelo-dir-stream-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    test::write_file(dir / "file", "x");
    test::write_file(dir / ".hidden", "x");
    fs::create_directory_symlink(dir / "sub", dir / "link");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(DirStreamTest, ListsEveryEntryButTheDotsAndEndsWithoutAnError) {
  auto stream = DirStream::open(dir.string());
  ASSERT_TRUE(stream) << stream.error();
  std::set<std::string> names;
  while (const dirent* entry = stream->next())
    names.insert(entry->d_name);
  EXPECT_EQ(names, (std::set<std::string>{".hidden", "file", "link", "sub"}));
  // A null entry means either the end or a failure, so the error is checked after the loop to tell
  // them apart.
  EXPECT_EQ(stream->error(), 0);
}

TEST_F(DirStreamTest, AFailedOpenSaysWhy) {
  struct Case {
    std::string name;
    int extra_flags;
    int err;
  };
  // With O_NOFOLLOW the link is not resolved, and since a link is no directory the result is
  // ENOTDIR, not ELOOP.
  const Case cases[] = {
      {"missing", 0, ENOENT},
      {"file", 0, ENOTDIR},
      {"link", O_NOFOLLOW, ENOTDIR},
  };
  const UniqueFd parent(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(parent);
  for (const auto& c : cases) {
    auto by_path = DirStream::open((dir / c.name).string(), c.extra_flags);
    ASSERT_FALSE(by_path) << c.name;
    EXPECT_EQ(by_path.error(), c.err) << c.name;
    auto by_name = DirStream::open_at(parent.get(), c.name.c_str(), c.extra_flags);
    ASSERT_FALSE(by_name) << c.name;
    EXPECT_EQ(by_name.error(), c.err) << c.name;
  }
  // The same link opens once O_NOFOLLOW is left out, so the flag caused the refusal above.
  EXPECT_TRUE(DirStream::open_at(parent.get(), "link"));
}

TEST_F(DirStreamTest, AnAdoptedDescriptorIsClosedWithTheStreamAndWhenItCannotBeOne) {
  int listed = -1;
  {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The number is noted before the move, because fd gives up its descriptor to the stream.
    listed = fd.get();
    auto stream = DirStream::adopt(std::move(fd));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->fd(), listed);
  }
  EXPECT_EQ(::fcntl(listed, F_GETFD), -1);

  // O_DIRECTORY is left out here so that opening the plain file succeeds and the refusal comes
  // from adopt.
  UniqueFd no_folder(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
  const int file_fd = no_folder.get();
  auto refused = DirStream::adopt(std::move(no_folder));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ENOTDIR);
  EXPECT_EQ(::fcntl(file_fd, F_GETFD), -1);
}

}  // namespace
}  // namespace kelo::core
