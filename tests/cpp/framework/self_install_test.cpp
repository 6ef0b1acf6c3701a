/*
 * Installs packages over a dummy program file and looks at what is on disk afterwards: the new
 * content if the signature holds, the old program if not. SetUp() writes the old program, and
 * install() parses the key and signature, opens the package read-only and passes the descriptor to
 * install_verified_package. The fixture keeps that descriptor in fd_, which TearDown() closes.
 * KELO_TEST_ROOT must be set before the tests run.
 */
#include "framework/self_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "framework/minisign_fixture.hpp"

namespace kelo::fw {
namespace {

namespace fs = std::filesystem;

class SelfInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(std::getenv("KELO_TEST_ROOT")) / "install";
    fs::create_directories(dir_);
    target_ = dir_ / "kelo";
    write(target_, "old program");
    ::chmod(target_.c_str(), 0751);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }

  static void write(const fs::path& p, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // caller changes its mode or opens it.
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The downloaded package, open as the updater holds it.
  int package(const std::string& content) {
    write(dir_ / "package", content);
    // Each call overwrites fd_, so a test that installs repeatedly has to close the previous
    // descriptor itself.
    fd_ = ::open((dir_ / "package").c_str(), O_RDONLY);
    return fd_;
  }

  std::expected<void, std::string> install(const std::string& content, const std::string& signature_b64,
                                           const test::MinisignKeyPair& trusted) {
    const auto key = parse_minisign_public_key(trusted.public_key_config());
    const auto sig = parse_minisign_signature(signature_b64);
    if (!key || !sig) return std::unexpected(std::string("fixture"));
    return install_verified_package(package(content), target_, *key, *sig);
  }

  fs::path dir_;
  fs::path target_;
  int fd_ = -1;
};

TEST_F(SelfInstallTest, AVerifiedPackageReplacesTheProgramAndKeepsItsMode) {
  const auto keys = test::MinisignKeyPair::make();
  const std::string content = "#!/bin/sh\necho new\n" + std::string(200000, '#');
  struct stat before {};
  // Taken before the install, because the inode is compared afterwards.
  ASSERT_EQ(::stat(target_.c_str(), &before), 0);
  ASSERT_TRUE(install(content, keys.sign(content), keys));
  EXPECT_EQ(read(target_), content);
  struct stat st {};
  ASSERT_EQ(::stat(target_.c_str(), &st), 0);
  // A newly created file would normally not be executable, so 0751 shows that the old program's
  // mode was carried over.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // Replaced by a rename, never rewritten in place under a running program.
  EXPECT_NE(st.st_ino, before.st_ino);
  EXPECT_FALSE(fs::exists(dir_ / "kelo.update.tmp"));
}

TEST_F(SelfInstallTest, ARefusedSignatureLeavesTheProgramAsItWas) {
  const auto keys = test::MinisignKeyPair::make();
  const auto stranger = test::MinisignKeyPair::make();
  const std::string content = "#!/bin/sh\necho evil\n";
  // Three ways to be refused: a signature over other content, one by a key that is not trusted,
  // and a package cut to 10 bytes after signing.
  for (const auto& [signature, shipped] :
       {std::pair{keys.sign("#!/bin/sh\necho good\n"), content}, std::pair{stranger.sign(content), content},
        std::pair{keys.sign(content), content.substr(0, 10)}}) {
    const auto result = install(shipped, signature, keys);
    EXPECT_FALSE(result);
    EXPECT_EQ(read(target_), "old program");
    EXPECT_FALSE(fs::exists(dir_ / "kelo.update.tmp"));
    ::close(fd_);
    // Marks the descriptor as closed, so that TearDown() does not close the same number again.
    fd_ = -1;
  }
}

}  // namespace
}  // namespace kelo::fw
