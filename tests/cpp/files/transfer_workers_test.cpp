// A queued copy hands the small files of a tree to several workers; what it reports and what it leaves on
// disk must be what one thread copying the tree entry by entry in its listing order reports and leaves: the
// progress in that order, the first failure in that order and nothing after it, a cancel that leaves a
// beginning of that order. The trees are wide enough that every worker takes part and that they are copied
// in more than one go.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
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

struct WalkItem {
  std::string rel;
  bool file = false;    // copied as a file: what is neither a folder nor a link to one
  std::uint64_t bytes;  // what its progress adds
};

std::vector<std::string> listing_order(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// One thread's order: each entry in listing order, a folder's contents right after the folder; a link to a
// folder is made again, not entered.
void serial_walk(const std::string& root, const std::string& rel, std::vector<WalkItem>& out) {
  for (const auto& name : listing_order(root + "/" + rel)) {
    const std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat own {
    }, followed{};
    ASSERT_EQ(::lstat((root + "/" + child).c_str(), &own), 0);
    const bool followed_ok = ::stat((root + "/" + child).c_str(), &followed) == 0;
    if (S_ISDIR(own.st_mode)) {
      out.push_back({child, false, 0});
      serial_walk(root, child, out);
    } else if (S_ISLNK(own.st_mode) && followed_ok && S_ISDIR(followed.st_mode)) {
      out.push_back({child, false, 0});
    } else {
      out.push_back({child, true, S_ISLNK(own.st_mode) ? 0 : static_cast<std::uint64_t>(own.st_size)});
    }
  }
}

std::set<std::string> items_below(const std::string& root) {
  std::vector<WalkItem> walk;
  serial_walk(root, "", walk);
  std::set<std::string> out;
  for (const auto& item : walk)
    out.insert(item.rel);
  return out;
}

// Folders of small files of differing sizes, some nested between files, a link to a file and one to a
// folder.
void fill_tree(const ScratchDir& s, int folders, int files_per_folder) {
  int n = 0;
  for (int f = 0; f < folders; ++f) {
    const std::string dir = "src/d" + std::to_string(f) + (f % 5 == 2 ? "/inner" : "");
    for (int i = 0; i < files_per_folder; ++i, ++n)
      s.file(dir + "/f" + std::to_string(i), std::string(static_cast<std::size_t>(1 + n % 997), 'k'));
  }
  s.link("src/d1/to-file", s / "src/d0/f0");
  s.link("src/d3/to-folder", s / "src/d4");
}

std::vector<Json> running_updates(TransferBridge& bridge, std::uint64_t id) {
  std::vector<Json> out;
  for (const auto& e : bridge.transfer_events())
    if (e.name == "transfer://update" && e.payload["id"] == id && e.payload["status"] == "running" &&
        e.payload["message"] == "")
      out.push_back(e.payload);
  return out;
}

// The progress events after the first ("running") one, coalesced: each tells a beginning of the walk's files
// in order, a longer one than the one before. A job that did not end "done" ends with the count of the files
// it copied (a failure is told by one more "running" update that carries its message).
void expect_progress_in_walk_order(TransferBridge& bridge, std::uint64_t id,
                                   const std::vector<WalkItem>& walk, std::size_t files_done) {
  std::vector<std::uint64_t> prefix_bytes{0};
  for (const auto& item : walk)
    if (item.file) prefix_bytes.push_back(prefix_bytes.back() + item.bytes);
  const auto updates = running_updates(bridge, id);
  ASSERT_GE(updates.size(), 1u);
  std::size_t told = 0;
  for (std::size_t i = 1; i < updates.size(); ++i) {
    const auto files = updates[i]["done_files"].get<std::size_t>();
    ASSERT_GT(files, told) << "progress went back or stood still at update " << i;
    ASSERT_LE(files, files_done);
    ASSERT_EQ(updates[i]["done_bytes"], prefix_bytes[files])
        << "progress out of the walk's order at " << files;
    told = files;
  }
  Json final_update;
  for (const auto& e : bridge.transfer_events())
    if (e.name == "transfer://update" && e.payload["id"] == id) final_update = e.payload;
  if (final_update["status"] == "done") return;
  EXPECT_EQ(final_update["done_files"], files_done);
  EXPECT_EQ(final_update["done_bytes"], prefix_bytes[files_done]);
}

TEST(TransferWorkers, ProgressComesInTheWalksOrder) {
  ScratchDir s;
  fill_tree(s, 60, 90);
  std::vector<WalkItem> walk;
  serial_walk(s / "src", "", walk);
  const auto files = static_cast<std::size_t>(std::ranges::count(walk, true, &WalkItem::file));
  TransferBridge bridge;
  const auto id = bridge.enqueue({{"sources", {s / "src"}}, {"destDir", s / "dest"}, {"op", "copy"}});
  const Json job = bridge.wait_final(id, std::chrono::seconds(60));
  ASSERT_EQ(job["status"], "done") << job.dump();
  expect_progress_in_walk_order(bridge, id, walk, files);
  EXPECT_EQ(items_below(s / "dest/src"), items_below(s / "src"));
  for (const auto& item : walk) {
    if (!item.file) continue;
    ASSERT_EQ(test::read_text(s / ("dest/src/" + item.rel)), test::read_text(s / ("src/" + item.rel)));
  }
}

TEST(TransferWorkers, AFailureLeavesWhatOneThreadWouldHaveLeft) {
  // A FIFO is not copied: it fails the copy where one thread would have met it. Each case puts it at a
  // different place in the walk: early, in the middle, late.
  for (const double place : {0.05, 0.5, 0.95}) {
    ScratchDir s;
    fill_tree(s, 40, 60);
    std::vector<WalkItem> before;
    serial_walk(s / "src", "", before);
    std::vector<std::string> plain;
    for (const auto& item : before)
      if (item.file && item.bytes > 0) plain.push_back(item.rel);
    const std::string fifo = plain[static_cast<std::size_t>(place * static_cast<double>(plain.size()))];
    ASSERT_EQ(::unlink((s / ("src/" + fifo)).c_str()), 0);
    ASSERT_EQ(::mkfifo((s / ("src/" + fifo)).c_str(), 0600), 0);
    std::vector<WalkItem> walk;
    serial_walk(s / "src", "", walk);
    const auto at = std::ranges::find(walk, fifo, &WalkItem::rel);
    ASSERT_NE(at, walk.end());
    std::set<std::string> expected;
    std::size_t files_before = 0;
    for (auto it = walk.begin(); it != at; ++it) {
      expected.insert(it->rel);
      files_before += it->file ? 1 : 0;
    }
    // Except the folders above the FIFO that would hold nothing: a failed copy leaves no empty folder.
    for (auto folder = std::filesystem::path(fifo).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
      const std::string prefix = folder.string() + "/";
      if (std::ranges::any_of(expected, [&](const std::string& rel) { return rel.starts_with(prefix); }))
        break;
      expected.erase(folder.string());
    }

    TransferBridge bridge;
    const auto id = bridge.enqueue({{"sources", {s / "src"}}, {"destDir", s / "dest"}, {"op", "copy"}});
    const Json job = bridge.wait_final(id, std::chrono::seconds(60));
    ASSERT_EQ(job["status"], "error") << job.dump();
    EXPECT_EQ(job["message"], "不支持的操作 (os error 95)");
    EXPECT_EQ(items_below(s / "dest/src"), expected) << "the FIFO at " << place << " of the walk";
    expect_progress_in_walk_order(bridge, id, walk, files_before);
  }
}

TEST(TransferWorkers, ACancelLeavesABeginningOfTheWalk) {
  ScratchDir s;
  fill_tree(s, 60, 90);
  // Large files that take long enough to copy for the cancel to land while the copy is under way.
  for (int i = 0; i < 6; ++i) {
    const std::string path = s / ("src/d" + std::to_string(i * 10) + "/large.bin");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{256} << 20), 0);
    ::close(fd);
  }
  std::vector<WalkItem> walk;
  serial_walk(s / "src", "", walk);
  TransferBridge bridge;
  const auto id = bridge.enqueue({{"sources", {s / "src"}}, {"destDir", s / "dest"}, {"op", "copy"}});
  ASSERT_TRUE(bridge.pump_until([&] { return running_updates(bridge, id).size() > 1; }));
  ASSERT_TRUE(bridge.invoke("transfer_cancel").ok);
  const Json job = bridge.wait_final(id, std::chrono::seconds(60));
  ASSERT_EQ(job["status"], "canceled") << job.dump();

  const auto left = items_below(s / "dest/src");
  std::size_t kept = 0, files = 0;
  while (kept < walk.size() && left.contains(walk[kept].rel))
    files += walk[kept++].file ? 1 : 0;
  EXPECT_EQ(left.size(), kept) << "what the cancel left is not a beginning of the walk";
  EXPECT_LT(kept, walk.size());
  expect_progress_in_walk_order(bridge, id, walk, files);
}

}  // namespace
}  // namespace kelo::files
