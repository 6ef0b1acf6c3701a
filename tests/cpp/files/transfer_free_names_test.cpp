// Jobs and commands that run side by side look for a free name at the same moment: each must still end under
// a name of its own, never over another's.
#include <sys/stat.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/copy_move.hpp"
#include "files/fs_fixture.hpp"
#include "files/path_parts.hpp"
#include "files/transfer_fixture.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TransferBridge;

// Puts forty sources that share one file name into one folder at the same time, and checks that no
// content is lost, doubled or overwritten. Each source holds its own number, so a result can be
// traced back to the source it came from, and the folder starts with a same.txt reading "original"
// that has to survive. The first test goes through the transfer queue, the second calls the copy
// and move functions from plain threads. Both end by comparing the folder's contents, as a
// multiset, with the expected ones.
constexpr int kSides = 40;

bool on_other_file_system(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // A path that cannot be read by stat also gives false, so the caller reports a missing second
  // file system instead of running a move that never crosses one.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

// s1/same.txt ... sN/same.txt, each holding its own number.
std::vector<std::string> same_named_sources(const ScratchDir& s, int count) {
  std::vector<std::string> sources;
  // Counts from 1, so the source at index i holds "from i+1"; the queue test relies on that
  // offset.
  for (int i = 1; i <= count; ++i)
    sources.push_back(s.file("s" + std::to_string(i) + "/same.txt", "from " + std::to_string(i)));
  return sources;
}

// The folder's items by content; a temporary of a copy still in progress is not one of them.
std::multiset<std::string> contents_of(const std::string& folder, std::size_t& items) {
  std::multiset<std::string> contents;
  items = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".")) continue;
    ++items;
    contents.insert(test::read_text(entry.path().string()));
  }
  return contents;
}

// A multiset, so a source that arrived twice differs from one that arrived once. For 40 sources it
// holds 41 texts.
std::multiset<std::string> expected_contents(int count) {
  std::multiset<std::string> expected{"original"};
  for (int i = 1; i <= count; ++i)
    expected.insert("from " + std::to_string(i));
  return expected;
}

TEST(TransferFreeNames, JobsSideBySideIntoOneFolderEachTakeAFreeName) {
  ScratchDir shm("/dev/shm");
  const struct {
    const char* label;
    const char* op;
    bool across;  // the folder on another file system: a move copies
  } runs[] = {{"copy", "copy", false}, {"move", "move", false}, {"move across", "move", true}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.label);
    TransferBridge bridge;
    ScratchDir s;
    if (run.across && !on_other_file_system(s.path(), shm.path())) {
      ADD_FAILURE() << "no second file system at /dev/shm";
      continue;
    }
    const ScratchDir& home = run.across ? shm : s;
    // Making the existing same.txt also makes the folder, so even the first job finds its plain
    // name taken.
    const std::string dest = parent_of(home.file(std::string("into-") + run.op + "/same.txt", "original"));
    const auto sources = same_named_sources(s, kSides);
    std::vector<std::uint64_t> ids;
    // All jobs are queued before the first wait; waiting inside this loop would run them one after
    // another and nothing would compete for a name.
    for (const auto& source : sources)
      ids.push_back(
          bridge.enqueue({{"sources", {source}}, {"destDir", dest}, {"op", run.op}, {"conflict", "rename"}}));
    int done = 0;
    std::map<std::string, int> failures;
    std::set<std::string> dests;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const Json job = bridge.wait_final(ids[i]);
      if (job["status"] != "done") {
        // Equal failures are counted together and the loop goes on, so the final check can print
        // them all as one summary.
        ++failures[job["status"].get<std::string>() + " " + job["message"].get<std::string>()];
        continue;
      }
      ++done;
      ASSERT_TRUE(job.contains("results")) << job.dump();
      const std::string made = job["results"][0]["dest"];
      dests.insert(made);
      EXPECT_EQ(test::read_text(made), "from " + std::to_string(i + 1)) << made;
      if (std::string(run.op) == "move") {
        EXPECT_FALSE(test::exists_own(sources[i]));
      }
    }
    std::size_t items = 0;
    const auto contents = contents_of(dest, items);
    std::string told;
    for (const auto& [text, n] : failures)
      told += std::to_string(n) + " × " + text + "; ";
    EXPECT_EQ(done, kSides) << told;
    // A set drops repeats, so two jobs reporting the same destination make it smaller than the
    // count of finished jobs.
    EXPECT_EQ(dests.size(), static_cast<std::size_t>(done));
    EXPECT_EQ(items, static_cast<std::size_t>(kSides + 1));
    EXPECT_EQ(contents, expected_contents(kSides));
  }
}

// copy_paths and move_paths run on their callers' threads: two windows' calls may run side by side too.
TEST(TransferFreeNames, DirectCopiesAndMovesSideBySideEachTakeAFreeName) {
  const struct {
    const char* label;
    std::expected<std::uint64_t, std::string> (*call)(const std::vector<std::string>&, const std::string&);
  } roads[] = {{"copy_paths", copy_paths}, {"move_paths", move_paths}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.label);
    ScratchDir s;
    s.file("dest/same.txt", "original");
    const auto sources = same_named_sources(s, kSides);
    // Sized before the threads start: each thread writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<std::string> answers(sources.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sources.size(); ++i)
      threads.emplace_back([&, i] {
        auto answer = road.call({sources[i]}, s / "dest");
        answers[i] = answer ? std::to_string(*answer) : answer.error();
      });
    for (auto& thread : threads)
      thread.join();
    // Each call is given one source and answers 1; a failed call leaves its error text here, which
    // then shows in the mismatch.
    for (const auto& answer : answers)
      EXPECT_EQ(answer, "1");
    std::size_t items = 0;
    EXPECT_EQ(contents_of(s / "dest", items), expected_contents(kSides));
    EXPECT_EQ(items, static_cast<std::size_t>(kSides + 1));
  }
}

}  // namespace
}  // namespace kelo::files
