// Links whose target cannot be read, in trees that are copied and moved by every road a page can take.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

std::string link_text(const std::string& path) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec).string();
}

bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A second file system to move across: /dev/shm is a tmpfs of its own where the test folder is not.
bool shm_is_another_file_system() {
  struct stat shm {
  }, root{};
  return ::stat("/dev/shm", &shm) == 0 && ::stat(std::getenv("KELO_TEST_ROOT"), &root) == 0 &&
         shm.st_dev != root.st_dev;
}

// One way of taking a folder into another; answers "" or the failure's text.
using Road = std::function<std::string(TransferBridge&, const std::string& source, const std::string& dest)>;

std::string by_queue(TransferBridge& bridge, const std::string& op, const std::string& source,
                     const std::string& dest) {
  const Json job = bridge.wait_final(bridge.enqueue({{"sources", {source}}, {"destDir", dest}, {"op", op}}));
  return job["status"] == "done" ? "" : job["message"].get<std::string>() + " (" + job["status"].dump() + ")";
}

std::string by_command(TransferBridge& bridge, const std::string& command, const std::string& source,
                       const std::string& dest) {
  auto answer = bridge.invoke(command, {{"sources", {source}}, {"destDir", dest}});
  return answer.ok ? "" : answer.error();
}

struct RoadCase {
  const char* name;
  bool moves;
  Road road;
};

const std::vector<RoadCase>& roads() {
  static const std::vector<RoadCase> all = {
      {"queue copy", false, [](auto& b, auto& s, auto& d) { return by_queue(b, "copy", s, d); }},
      {"queue move", true, [](auto& b, auto& s, auto& d) { return by_queue(b, "move", s, d); }},
      {"copy_paths", false, [](auto& b, auto& s, auto& d) { return by_command(b, "copy_paths", s, d); }},
      {"move_paths", true, [](auto& b, auto& s, auto& d) { return by_command(b, "move_paths", s, d); }},
  };
  return all;
}

// A link that leads nowhere readable is copied as the link itself, with the text it holds, and the files
// beside it are copied as ever; a move across file systems then removes the source.
TEST(LinksLeadingNowhere, LinksThatLeadNowhereAreCopiedAsLinks) {
  if (!shm_is_another_file_system()) GTEST_SKIP() << "no second file system at /dev/shm to move across";
  TransferBridge bridge;
  const struct {
    const char* kind;
    std::vector<std::pair<std::string, std::string>> links;  // name in the tree → text it holds
  } kinds[] = {
      {"dangling", {{"sub/dangling", "../nowhere/at/all"}}},
      {"loop", {{"sub/self", "self"}, {"sub/ping", "pong"}, {"sub/pong", "ping"}}},
      {"chain", {{"sub/c1", "c2"}, {"sub/c2", "c3"}, {"sub/c3", "/nonexistent-kelo-target"}}},
  };
  for (const auto& kind : kinds) {
    for (const auto& road : roads()) {
      SCOPED_TRACE(std::string(kind.kind) + " by " + road.name);
      ScratchDir here;
      ScratchDir there("/dev/shm");
      here.file("tree/top.txt", "top");
      here.file("tree/sub/beside.txt", "beside");
      for (const auto& [name, text] : kind.links)
        here.link("tree/" + name, text);
      // A link among the sources themselves, too.
      here.link("lone", kind.links.front().second);

      EXPECT_EQ(road.road(bridge, here / "tree", there.path()), "");
      EXPECT_EQ(road.road(bridge, here / "lone", there.path()), "");
      EXPECT_EQ(test::read_text(there / "tree/top.txt"), "top");
      EXPECT_EQ(test::read_text(there / "tree/sub/beside.txt"), "beside");
      for (const auto& [name, text] : kind.links) {
        EXPECT_TRUE(is_link(there / ("tree/" + name))) << name;
        EXPECT_EQ(link_text(there / ("tree/" + name)), text) << name;
      }
      EXPECT_TRUE(is_link(there / "lone"));
      EXPECT_EQ(link_text(there / "lone"), kind.links.front().second);
      EXPECT_EQ(test::exists_own(here / "tree"), !road.moves);
      EXPECT_EQ(test::exists_own(here / "lone"), !road.moves);
    }
  }
}

// An item that cannot be copied whole leaves no empty folder of its copy: a move across file systems keeps
// its source and adds nothing beside it.
TEST(LinksLeadingNowhere, AFailedItemLeavesNoEmptyFolderBehind) {
  if (!shm_is_another_file_system()) GTEST_SKIP() << "no second file system at /dev/shm to move across";
  TransferBridge bridge;
  for (const auto& road : roads()) {
    SCOPED_TRACE(road.name);
    ScratchDir here;
    ScratchDir there("/dev/shm");
    here.dir("tree/a/b");
    // A FIFO is never copied: the copy of the folders above it fails with nothing in them.
    ASSERT_EQ(::mkfifo((here / "tree/a/b/pipe").c_str(), 0600), 0);
    here.file("tree/z/kept.txt", "kept");

    EXPECT_NE(road.road(bridge, here / "tree", there.path()), "");
    // What was copied before the failure may stand (in whichever order the folder lists), but no folder
    // that holds nothing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(there.path()))
      EXPECT_FALSE(entry.is_directory() && std::filesystem::is_empty(entry.path())) << entry.path();
    EXPECT_TRUE(test::exists_own(here / "tree/a/b/pipe"));
    EXPECT_EQ(test::read_text(here / "tree/z/kept.txt"), "kept");
  }
}

}  // namespace
}  // namespace kelo::files
