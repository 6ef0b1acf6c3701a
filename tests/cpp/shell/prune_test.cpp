/*
 * Checks which thumbnails prune_thumbnails deletes and how many it reports. Each test starts the
 * subsystem afresh, takes the thumbnail folder from the app's state, fills it with files of set
 * ages, and compares the returned count and the names left behind.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "shell/image_fixtures.hpp"
#include "shell/subsystem.hpp"
#include "shell/thumbnail_state.hpp"
#include "support/test_bridge.hpp"

namespace kelo::shell {
namespace {

namespace fs = std::filesystem;
using core::Json;

// Sets the time explicitly, so the age order does not depend on how fast the files were written.
void touch(const fs::path& path, long seconds) {
  test::write_bytes(path, "x");
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted for comparison.
  std::sort(names.begin(), names.end());
  return names;
}

struct PruneTest : ::testing::Test {
  test::TestBridge bridge;
  fs::path dir;
  void SetUp() override {
    test::start_clean();
    startup(bridge.app());
    dir = bridge.app().state<ThumbnailState>().dir;
  }
  test::Answer prune(Json keep) { return bridge.invoke("prune_thumbnails", {{"keep", keep}}); }
};

TEST_F(PruneTest, KeepsTheNewestPngFiles) {
  touch(dir / "old.png", 100);
  touch(dir / "newest.png", 300);
  touch(dir / "middle.png", 200);
  touch(dir / "upper.PNG", 1);
  touch(dir / "half.png.tmp", 1);
  touch(dir / ".png", 1);
  // Three files count: old, middle and newest. The other three are the oldest of all but do not
  // have the extension .png, so keeping three removes nothing and keeping one removes two.
  EXPECT_EQ(prune(3).value, 0);
  EXPECT_EQ(prune(1).value, 2);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{".png", "half.png.tmp", "newest.png", "upper.PNG"}));
  EXPECT_EQ(prune(0).value, 1);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{".png", "half.png.tmp", "upper.PNG"}));
}

TEST_F(PruneTest, EqualTimesKeepTheListingOrder) {
  for (const char* name : {"p.png", "q.png", "r.png"})
    touch(dir / name, 500);
  // With equal times the survivor is the first file listed. That order belongs to the file system,
  // so it is read here, before pruning.
  std::string first_listed;
  DIR* d = ::opendir(dir.c_str());
  while (const dirent* e = ::readdir(d)) {
    if (fs::path(e->d_name).extension() == ".png") {
      first_listed = e->d_name;
      break;
    }
  }
  ::closedir(d);
  EXPECT_EQ(prune(1).value, 2);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{first_listed});
}

TEST_F(PruneTest, DefaultAndMissingFolder) {
  for (int i = 0; i < 5; ++i)
    touch(dir / (std::to_string(i) + ".png"), 10 + i);
  EXPECT_EQ(bridge.invoke("prune_thumbnails", Json::object()).value, 0);  // keep 800
  // A null keep is accepted and removes nothing here, a negative one is refused, and a folder that
  // is gone counts as zero removals.
  EXPECT_EQ(prune(nullptr).value, 0);
  EXPECT_FALSE(prune(-1).ok);
  fs::remove_all(dir);
  EXPECT_EQ(prune(0).value, 0);
}

}  // namespace
}  // namespace kelo::shell
