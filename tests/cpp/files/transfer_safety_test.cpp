// What a queued copy must never do to the user's data: follow a link to a folder into a tree it never
// measured, or leave a short file under a final name when it is cancelled, crashes or is killed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/copy_journal.hpp"
#include "files/file_copy.hpp"
#include "files/fs_fixture.hpp"
#include "files/transfer_copy.hpp"
#include "files/transfer_fixture.hpp"
#include "files/transfer_queue.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TransferBridge;
namespace fs = std::filesystem;

bool on_other_file_system(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

std::optional<std::string> link_text(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
  return fs::read_symlink(path, ec).string();
}

// Plain files below root, not counting hidden temporaries; links are not followed.
std::size_t files_below(const std::string& root) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code own;
    if (fs::is_regular_file(it->symlink_status(own)) && !it->path().filename().string().starts_with(".")) ++n;
  }
  return n;
}

// The hidden temporary siblings a copy writes into before a file takes its name.
std::vector<std::string> temp_files_in(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".") && name.ends_with(".part")) out.push_back(e.path().string());
  }
  return out;
}

std::uintmax_t size_of(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

// A tree that holds a link to a folder outside, to itself and to its parent, and a link to a file.
struct LinkTree {
  std::string outside;
  std::string src;
  explicit LinkTree(const ScratchDir& d) {
    outside = d.dir("outside");
    for (int i = 0; i < 5; ++i)
      d.file("outside/o" + std::to_string(i), std::string(1000, 'o'));
    d.file("src/a.txt", "0123456789");
    d.file("src/sub/b.txt", "01234");
    src = d / "src";
    d.link("src/outside", outside);
    d.link("src/self", src);
    d.link("src/sub/up", "..");
    d.link("src/a-link", "a.txt");
  }
  void expect_copied(const std::string& root) const {
    EXPECT_EQ(link_text(root + "/outside"), outside);
    EXPECT_EQ(link_text(root + "/self"), src);
    EXPECT_EQ(link_text(root + "/sub/up"), "..");
    // A link to a file is still copied as the file's contents.
    EXPECT_EQ(link_text(root + "/a-link"), std::nullopt);
    EXPECT_EQ(test::read_text(root + "/a-link"), "0123456789");
    EXPECT_EQ(test::read_text(root + "/sub/b.txt"), "01234");
    EXPECT_EQ(files_below(root), 3u) << "a folder link was entered";
  }
};

// Progress never runs past the totals measured at enqueueing.
void expect_progress_within_totals(TransferBridge& bridge, std::uint64_t id) {
  for (const auto& e : bridge.transfer_events()) {
    if (e.name != "transfer://update" || e.payload["id"] != id) continue;
    EXPECT_LE(e.payload["done_bytes"].get<std::uint64_t>(), e.payload["total_bytes"].get<std::uint64_t>())
        << e.payload.dump();
  }
}

TEST(TransferLinks, FolderLinksAreCopiedAsLinks) {
  TransferBridge bridge;
  ScratchDir d;
  const LinkTree tree(d);
  const auto id = bridge.enqueue({{"sources", {tree.src}}, {"destDir", d / "copy"}, {"op", "copy"}});
  const Json job = bridge.wait_final(id);
  ASSERT_EQ(job["status"], "done") << job.dump();
  EXPECT_EQ(job["total_files"], 2);
  EXPECT_EQ(job["total_bytes"], 15);
  tree.expect_copied(d / "copy/src");
  expect_progress_within_totals(bridge, id);

  // A link to a folder given as the source itself is made again as a link.
  const Json linked = bridge.wait_final(
      bridge.enqueue({{"sources", {d / "src/self"}}, {"destDir", d / "one"}, {"op", "copy"}}));
  EXPECT_EQ(linked["status"], "done") << linked.dump();
  EXPECT_EQ(link_text(d / "one/self"), tree.src);
}

TEST(TransferLinks, AMoveAcrossFileSystemsMovesTheLinksNotWhatTheyLeadTo) {
  ScratchDir d;
  ScratchDir shm("/dev/shm");
  if (!on_other_file_system(d.path(), shm.path())) GTEST_SKIP() << "no second file system at /dev/shm";
  TransferBridge bridge;
  const LinkTree tree(d);
  const auto id = bridge.enqueue({{"sources", {tree.src}}, {"destDir", shm / "moved"}, {"op", "move"}});
  const Json job = bridge.wait_final(id);
  ASSERT_EQ(job["status"], "done") << job.dump();
  tree.expect_copied(shm / "moved/src");
  EXPECT_FALSE(test::exists_own(tree.src));
  EXPECT_EQ(files_below(tree.outside), 5u) << "removing the moved source went through a link";
  expect_progress_within_totals(bridge, id);
}

// A sparse file: large enough that a copy of it takes a while, cheap to make.
std::string big_file(const ScratchDir& d, const std::string& name, off_t size) {
  const std::string path = d / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, size), 0);
  EXPECT_EQ(::pwrite(fd, "end", 3, size - 3), 3);
  ::close(fd);
  return path;
}

// Polls until pred holds (or about ten seconds pass).
bool wait_for(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

constexpr off_t kBig = off_t{1} << 30;

TEST(TransferInterrupted, ACancelStopsInsideALargeFileAndLeavesNothing) {
  TransferBridge bridge;
  ScratchDir d;
  const std::string big = big_file(d, "big.bin", kBig);
  const std::string dest = d.dir("dest");
  const auto id = bridge.enqueue({{"sources", {big}}, {"destDir", dest}, {"op", "copy"}});
  ASSERT_TRUE(bridge.pump_until([&] {
    const auto temps = temp_files_in(dest);
    return !temps.empty() && size_of(temps[0]) > 0;
  }));
  ASSERT_TRUE(bridge.invoke("transfer_cancel").ok);
  const Json job = bridge.wait_final(id);
  EXPECT_EQ(job["status"], "canceled") << job.dump();
  EXPECT_FALSE(job.contains("results")) << "a file cut short is reported as copied";
  EXPECT_FALSE(test::exists_own(dest + "/big.bin"));
  EXPECT_TRUE(temp_files_in(dest).empty());
}

// A file that changes while its bytes are read is no copy of it at any moment: it fails, and nothing takes
// its name. The change comes between two chunks of the copy, where it asks whether it is cancelled.
TEST(TransferInterrupted, ASourceThatChangesWhileCopiedFails) {
  constexpr off_t kSize = off_t{40} << 20;  // three chunks
  const struct {
    const char* change;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"truncated", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 1000), 0); }},
      {"grown", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), kSize + 4096), 0); }},
      {"rewritten in place",
       [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         // A later modification time than the copy began with, whatever the clock's granularity.
         const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 10, 0}};
         EXPECT_EQ(::pwrite(fd, "new", 3, 0), 3);
         EXPECT_EQ(::futimens(fd, later), 0);
         ::close(fd);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    ScratchDir d;
    const std::string source = big_file(d, "log.bin", kSize);
    const std::string dest = d.dir("dest");
    int asked = 0;
    const auto change_midway = [&] {
      if (++asked == 2) c.make(source);
      return false;
    };
    EXPECT_EQ(copy_regular_file(source, dest + "/log.bin", change_midway), kChangedWhileCopied);
    EXPECT_FALSE(test::exists_own(dest + "/log.bin"));
    EXPECT_TRUE(temp_files_in(dest).empty());

    // Through a copy of a folder, the failure names the change.
    asked = 0;
    ::truncate(source.c_str(), kSize);
    const CopyHooks hooks{change_midway, [](std::uint64_t) {}};
    auto copied = copy_tree(d.path() + "/log.bin", dest + "/again.bin", hooks);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "File changed while it was copied");
    EXPECT_FALSE(test::exists_own(dest + "/again.bin"));
  }
  // Unchanged, the same file copies whole.
  ScratchDir d;
  const std::string source = big_file(d, "still.bin", kSize);
  EXPECT_EQ(copy_regular_file(source, d / "copy.bin", [] { return false; }), 0);
  EXPECT_EQ(size_of(d / "copy.bin"), kSize);
  // So does a file of the kernel's own, which says it holds nothing: what it reads is its content.
  EXPECT_EQ(copy_regular_file("/proc/self/status", d / "status", [] { return false; }), 0);
  EXPECT_GT(size_of(d / "status"), 0u);
}

// Runs body in a child process and kills it with SIGKILL once killed_when holds.
void kill_midway(const std::function<void()>& body, const std::function<bool()>& killed_when) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    body();
    ::_exit(0);
  }
  const bool reached = wait_for(killed_when);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(reached) << "the copy never got under way";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the copy ended before it was killed";
}

TEST(TransferInterrupted, AKilledCopyLeavesNoShortFileUnderItsName) {
  ScratchDir d;
  const std::string big = big_file(d, "big.bin", kBig);
  const std::string dest = d.dir("dest");
  kill_midway([&] { ::_exit(copy_regular_file(big, dest + "/big.bin")); },
              [&] {
                const auto temps = temp_files_in(dest);
                return !temps.empty() && size_of(temps[0]) > (1 << 20);
              });
  EXPECT_FALSE(test::exists_own(dest + "/big.bin"));
  // A later copy under the same name is not pushed aside by what the killed one left.
  ASSERT_EQ(copy_regular_file(d.file("small.txt", "s"), dest + "/big.bin"), 0);
  EXPECT_EQ(test::read_text(dest + "/big.bin"), "s");
}

TEST(TransferInterrupted, AStartRemovesWhatAKilledCopyLeftAndNothingElse) {
  ScratchDir d;
  const std::string big = big_file(d, "big.bin", kBig);
  const std::string dest = d.dir("dest");
  kill_midway([&] { ::_exit(copy_regular_file(big, dest + "/big.bin")); },
              [&] {
                const auto temps = temp_files_in(dest);
                return !temps.empty() && size_of(temps[0]) > (1 << 20);
              });
  const auto left = temp_files_in(dest);
  ASSERT_EQ(left.size(), 1u);
  // ".big.bin.kelo-" then the killed run's mark (8 hex digits), 8 more and ".part".
  const std::string name = fs::path(left[0]).filename().string();
  ASSERT_GT(name.size(), 21u);
  const std::string mark = name.substr(name.size() - 21, 8);
  const std::string other_mark = (mark[0] == '0' ? "1" : "0") + mark.substr(1);
  // An empty folder of its mark is an overwrite's folder that the kill caught before the journal noted it.
  const std::string folder = d.dir("dest/.folder.kelo-" + mark + "0badf00d.part");
  // What only looks like that run's temporary: another run's mark on a file and a folder, links with its
  // mark (to a file and to a folder), its mark in a folder it never wrote to, a folder with its mark that
  // holds something and that the journal does not know, and the user's own file.
  const std::string linked = d.file("linked/kept.txt", "kept");
  const std::vector<std::string> kept = {
      d.file("dest/.unknown.kelo-" + mark + "0badf00d.part/inner.txt", "x"),
      d.file("dest/.big.bin.kelo-" + other_mark + "0badf00d.part", "x"),
      d.file("dest/.folder.kelo-" + other_mark + "0badf00d.part/inner.txt", "x"),
      d.link("dest/.link.kelo-" + mark + "0badf00d.part", big),
      d.link("dest/.tree.kelo-" + mark + "0badf00d.part", d / "linked"),
      d.file("elsewhere/.big.bin.kelo-" + mark + "0badf00d.part", "x"),
      d.dir("elsewhere/.folder.kelo-" + mark + "0badf00d.part"),
      d.file("dest/notes.txt", "mine"),
  };
  // A start of the file subsystem sets about the removal, and removes the journal once it is done.
  TransferBridge bridge;
  const std::string journal = (temporary_journal_dir() / (mark + ".journal")).string();
  ASSERT_TRUE(bridge.pump_until([&] { return !test::exists_own(journal); }));
  EXPECT_FALSE(test::exists_own(left[0]));
  EXPECT_FALSE(test::exists_own(folder));
  for (const auto& path : kept)
    EXPECT_TRUE(test::exists_own(path)) << path;
  EXPECT_EQ(test::read_text(linked), "kept");
  EXPECT_EQ(size_of(big), static_cast<std::uintmax_t>(kBig));
}

// ThreadSanitizer ends a forked child of a threaded process at the first thread it starts, as a job's copy
// does for its workers.
#if defined(__SANITIZE_THREAD__)
constexpr bool kForkedChildStartsThreads = false;
#else
constexpr bool kForkedChildStartsThreads = true;
#endif

TEST(TransferInterrupted, AKilledMoveAcrossFileSystemsLosesNothing) {
  if (!kForkedChildStartsThreads) GTEST_SKIP() << "ThreadSanitizer cannot run a forked child's threads";
  ScratchDir d;
  ScratchDir shm("/dev/shm");
  if (!on_other_file_system(d.path(), shm.path())) GTEST_SKIP() << "no second file system at /dev/shm";
  constexpr int kFiles = 300;
  const auto content = [](int i) { return std::string(1 << 20, static_cast<char>('a' + i % 26)); };
  for (int i = 0; i < kFiles; ++i)
    shm.file("src/d" + std::to_string(i % 10) + "/f" + std::to_string(i), content(i));
  const std::string dest = d / "dest";
  TransferBridge bridge;
  auto& queue = bridge.app().state<TransferQueue>();
  // The child runs the job on its own thread, the one thread a forked process has.
  const auto inline_worker = [](std::shared_ptr<TransferQueue> q, fw::App* app) {
    transfer_worker(*q, *app);
  };
  kill_midway(
      [&] { enqueue_transfer(bridge.app(), queue, {shm / "src"}, dest, "move", "rename", inline_worker); },
      [&] { return test::exists_own(dest) && files_below(dest) >= kFiles / 4; });
  int whole = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string rel = "src/d" + std::to_string(i % 10) + "/f" + std::to_string(i);
    const std::string moved = dest + "/" + rel;
    if (test::exists_own(moved)) {
      EXPECT_EQ(test::read_text(moved), content(i)) << moved;
      ++whole;
    }
    // The source goes only after the whole copy, so every file is still there in full.
    EXPECT_EQ(test::read_text(shm / rel), content(i)) << rel;
  }
  EXPECT_GT(whole, 0);
  EXPECT_LT(whole, kFiles);
}

// What an overwrite of a folder in the making leaves when it is killed: the target whole, and a hidden
// temporary beside it that the next start removes, the part of a large file inside it included.
TEST(TransferInterrupted, AStartRemovesTheFolderAKilledOverwriteWasFilling) {
  if (!kForkedChildStartsThreads) GTEST_SKIP() << "ThreadSanitizer cannot run a forked child's threads";
  ScratchDir d;
  for (int i = 0; i < 200; ++i)
    d.file("src/tree/f" + std::to_string(i), "new " + std::to_string(i));
  const std::string big = big_file(d, "src/tree/z.bin", kBig);
  for (int i = 0; i < 50; ++i)
    d.file("dest/tree/old" + std::to_string(i), "old " + std::to_string(i));
  const std::string dest = d / "dest";
  const auto old_tree = test::tree_of(dest);
  {
    TransferBridge bridge;
    auto& queue = bridge.app().state<TransferQueue>();
    const auto inline_worker = [](std::shared_ptr<TransferQueue> q, fw::App* app) {
      transfer_worker(*q, *app);
    };
    kill_midway(
        [&] {
          enqueue_transfer(bridge.app(), queue, {d / "src/tree"}, dest, "copy", "overwrite", inline_worker);
        },
        [&] {
          const auto temps = temp_files_in(dest);
          if (temps.empty()) return false;
          const auto inside = temp_files_in(temps[0]);
          return !inside.empty() && size_of(inside[0]) > (1 << 20);
        });
  }
  ASSERT_EQ(temp_files_in(dest).size(), 1u);
  TransferBridge bridge;
  EXPECT_TRUE(bridge.pump_until([&] { return temp_files_in(dest).empty(); }));
  EXPECT_EQ(test::tree_of(dest), old_tree);
  // A later overwrite of the same folder replaces it whole and leaves nothing beside it.
  ASSERT_EQ(::unlink(big.c_str()), 0);
  const Json job = bridge.wait_final(bridge.enqueue(
      {{"sources", {d / "src/tree"}}, {"destDir", dest}, {"op", "copy"}, {"conflict", "overwrite"}}));
  ASSERT_EQ(job["status"], "done") << job.dump();
  EXPECT_EQ(test::tree_of(dest + "/tree"), test::tree_of(d / "src/tree"));
  EXPECT_EQ(test::tree_of(dest).size(), 201u);
}

// A folder's names and contents, or a file's content.
std::vector<std::string> content_of(const std::string& path) {
  return fs::is_directory(fs::symlink_status(path)) ? test::tree_of(path)
                                                    : std::vector<std::string>{test::read_text(path)};
}

// Runs steps in a child process that then kills itself, as a kill right after them would.
void killed_after(const std::function<void()>& steps) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    steps();
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
}

// An overwrite by a move within one file system renames the user's item into the temporary beside its
// target, then swaps the two. Killed at either step, nothing of the user's is lost: an item still in its
// temporary comes back to where it was, or, with that name taken or its folder gone, takes a visible free
// name beside the target; after the swap the temporary holds the old target, which goes.
TEST(TransferInterrupted, AnItemMovedIntoItsTemporaryComesBackAfterAKill) {
  struct Case {
    const char* what;
    bool folder;
    bool swapped;            // killed after the swap instead of before it
    std::string meanwhile;   // before the start: "taken", the source's name; "gone", its folder
    const char* comes_back;  // where the source's content is afterwards
  };
  const Case cases[] = {
      {"a file before the swap", false, false, "", "src/item"},
      {"a folder before the swap", true, false, "", "src/item"},
      {"a folder whose name was taken", true, false, "taken", "dest/item (1)"},
      {"a file whose folder is gone", false, false, "gone", "dest/item (1)"},
      {"a file after the swap", false, true, "", "dest/item"},
      {"a folder after the swap", true, true, "", "dest/item"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    const std::string source = d / "src/item";
    if (c.folder) {
      d.file("src/item/a/b.txt", "mine");
      d.file("src/item/top.txt", "mine too");
    } else {
      d.file("src/item", "mine");
    }
    const std::string target = c.folder ? fs::path(d.file("dest/item/old.txt", "old")).parent_path().string()
                                        : d.file("dest/item", "old");
    const auto mine = content_of(source);
    const auto old = content_of(target);
    killed_after([&] {
      const std::string temp = temporary_sibling_name(target, begin_temporary(d / "dest"));
      if (move_aside(source, temp) != 0) ::_exit(1);
      if (c.swapped && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        ::_exit(1);
    });
    if (c.meanwhile == "taken") d.file("src/item", "made meanwhile");
    if (c.meanwhile == "gone") fs::remove_all(d / "src");
    remove_left_temporaries();
    EXPECT_TRUE(temp_files_in(d / "dest").empty());
    const std::string back = d / c.comes_back;
    EXPECT_EQ(content_of(back), mine);
    // The target holds its old content whole, or the moved item; a name taken meanwhile keeps its own.
    if (c.swapped) {
      EXPECT_FALSE(test::exists_own(source));
    } else {
      EXPECT_EQ(content_of(target), old);
    }
    if (c.meanwhile == "taken") {
      EXPECT_EQ(test::read_text(source), "made meanwhile");
    }
  }
}

// An item made whole beside its target is noted by its identity: after a kill the next start removes it, or
// what the swap left in its place (the old target), and nothing else that took its name meanwhile, though
// the file system may give a folder made there the inode of the one removed.
TEST(TransferInterrupted, AStartRemovesOnlyTheTemporaryItNoted) {
  enum class Made { Folder, File, Moved };
  struct Case {
    const char* what;
    Made made;                // what the killed run had in the temporary
    bool swapped;             // killed after the swap with the target
    const char* meanwhile;    // before the start, the temporary replaced by the user's "folder" or "file"
    const char* target_then;  // what the target holds afterwards
  };
  const Case cases[] = {
      {"a folder in the making", Made::Folder, false, "", "old"},
      {"a folder after the swap", Made::Folder, true, "", "new"},
      {"a file over a folder after the swap", Made::File, true, "", "new"},
      {"a folder replaced by the user's folder", Made::Folder, false, "folder", "old"},
      {"a folder replaced by the user's file", Made::Folder, false, "file", "old"},
      {"a file replaced by the user's folder", Made::File, false, "folder", "old"},
      {"a moved item replaced by the user's folder", Made::Moved, false, "folder", "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    const std::string target = fs::path(d.file("dest/item/old.txt", "old")).parent_path().string();
    const std::string source = fs::path(d.file("src/item/new.txt", "new")).parent_path().string();
    killed_after([&] {
      const std::string temp = temporary_sibling_name(target, begin_temporary(d / "dest"));
      if (c.made == Made::Moved) {
        if (move_aside(source, temp) != 0) ::_exit(1);
      } else {
        if (c.made == Made::Folder && ::mkdir(temp.c_str(), 0700) != 0) ::_exit(1);
        if (c.made == Made::File) std::ofstream(temp, std::ios::binary) << "new";
        if (note_made_temporary(temp) != 0) ::_exit(1);
        if (c.made == Made::Folder) std::ofstream(temp + "/new.txt", std::ios::binary) << "new";
      }
      if (c.swapped && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        ::_exit(1);
    });
    const auto temps = temp_files_in(d / "dest");
    ASSERT_EQ(temps.size(), 1u);
    const std::string temp = temps[0];
    const std::string meanwhile = c.meanwhile;
    if (!meanwhile.empty()) {
      fs::remove_all(temp);
      if (meanwhile == "folder") fs::create_directory(temp);
      std::ofstream(meanwhile == "folder" ? temp + "/mine.txt" : temp, std::ios::binary) << "mine";
    }
    const auto theirs = content_of(temp);
    remove_left_temporaries();
    if (meanwhile.empty()) {
      EXPECT_FALSE(test::exists_own(temp));
    } else {
      EXPECT_EQ(content_of(temp), theirs) << "the user's item under the temporary's name is gone";
    }
    const auto then = content_of(target);
    const bool folder_there = fs::is_directory(fs::symlink_status(target));
    EXPECT_EQ(then, folder_there
                        ? std::vector<std::string>{std::string(c.target_then) + ".txt=" + c.target_then}
                        : std::vector<std::string>{c.target_then});
    EXPECT_EQ(test::exists_own(source), c.made != Made::Moved) << "the source is back or still there";
  }
}

// A journal left by an older run names folders only, and such a run also moved items into temporaries
// without a note: its folders are rid of plain files as that run's start would have done, and nothing else.
// One of the run before notes moved items by inode alone and no made item: its marked folders go by their
// name, as its own start did, and its moved items come back.
TEST(TransferInterrupted, AnOlderRunsJournalIsStillSwept) {
  for (const bool run_before : {false, true}) {
    SCOPED_TRACE(run_before ? "the run before" : "an older run");
    ScratchDir d;
    const std::string mark = "0badc0de";
    const std::string file = d.file("dest/.big.bin.kelo-" + mark + "12345678.part", "x");
    const std::string folder = d.file("dest/.tree.kelo-" + mark + "12345678.part/mine.txt", "mine");
    std::string records = std::string(d / "dest") + '\0' + std::string(d / "gone") + '\0';
    const std::string moved = d / ("dest/.item.kelo-" + mark + "87654321.part");
    if (run_before) {
      d.file(fs::relative(moved, d.path()).string() + "/a.txt", "moved");
      d.dir("src");
      struct stat own {};
      ASSERT_EQ(::lstat(moved.c_str(), &own), 0);
      records = std::string("kelo-temporaries 2") + '\0' + records + "moved" + '\0' + moved + '\0' +
                (d / "src/item") + '\0' + std::to_string(own.st_dev) + ':' + std::to_string(own.st_ino) +
                '\0';
    }
    fs::create_directories(temporary_journal_dir());
    const std::string journal = temporary_journal_dir() / (mark + ".journal");
    std::ofstream(journal, std::ios::binary) << records;
    remove_left_temporaries();
    EXPECT_FALSE(test::exists_own(file));
    EXPECT_EQ(test::exists_own(folder), !run_before);
    if (run_before) {
      EXPECT_FALSE(test::exists_own(moved));
      EXPECT_EQ(test::read_text(d / "src/item/a.txt"), "moved");
    }
    EXPECT_FALSE(test::exists_own(journal));
  }
}
}  // namespace
}  // namespace kelo::files
