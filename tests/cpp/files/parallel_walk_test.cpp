// The walks read many folders at once; what they answer must be what one thread reading the tree in its
// listing order answers, on a tree wide and deep enough that every worker takes part, with links to files
// and folders and a link back to the root (a cycle that must not be followed).
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/dir_sizes.hpp"
#include "files/fs_fixture.hpp"
#include "files/name_search.hpp"

namespace kelo::files {
namespace {

using test::ScratchDir;

// Three levels of 12 folders, a tenth of the names hidden, files of growing sizes, and links.
void fill_wide_tree(const ScratchDir& s) {
  int n = 0;
  for (int a = 0; a < 12; ++a) {
    const std::string da = "d" + std::to_string(a);
    for (int b = 0; b < 12; ++b) {
      const std::string db = da + "/" + (b % 10 == 7 ? ".h" : "e") + std::to_string(b);
      for (int c = 0; c < 4; ++c) {
        const std::string dc = db + "/f" + std::to_string(c);
        s.file(dc + "/Match-" + std::to_string(n) + ".txt",
               std::string(static_cast<std::size_t>(n % 97), 'x'));
        s.file(dc + "/other" + std::to_string(n), "y");
        ++n;
      }
      s.file(db + "/match_" + std::to_string(n++), "zz");
    }
    s.link(da + "/match-loop", s.path());
    s.link(da + "/match-file-link", s / (da + "/e0/match_4"));
  }
  s.file(".match-hidden", "h");
}

std::vector<std::string> listing_order(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

std::string lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The serial rules: a folder's own hits in listing order, then each subfolder's; links reported, not entered.
void serial_search(const std::string& dir, const std::string& query, bool skip_hidden, int depth,
                   std::vector<std::string>& out) {
  if (depth > kSearchMaxDepth) return;
  std::vector<std::string> subfolders;
  for (const auto& name : listing_order(dir)) {
    if (skip_hidden && name[0] == '.') continue;
    const std::string path = dir + "/" + name;
    if (lower(name).find(query) != std::string::npos) out.push_back(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) subfolders.push_back(path);
  }
  for (const auto& sub : subfolders)
    serial_search(sub, query, skip_hidden, depth + 1, out);
}

TEST(ParallelWalk, SearchGivesTheSerialHitsInTheSerialOrderForEveryLimit) {
  ScratchDir s;
  fill_wide_tree(s);
  for (const bool skip_hidden : {true, false}) {
    std::vector<std::string> all;
    serial_search(s.path(), "match", skip_hidden, 0, all);
    ASSERT_GT(all.size(), 600u);
    for (const std::uint64_t limit : {1ull, 2ull, 13ull, 300ull, 2000ull}) {
      std::vector<std::string> expected(
          all.begin(), all.begin() + static_cast<long>(std::min<std::uint64_t>(limit, all.size())));
      for (int round = 0; round < 3; ++round) {
        std::vector<std::string> got;
        for (const auto& hit : search_names(s.path(), "MATCH", limit, skip_hidden))
          got.push_back(hit.path);
        ASSERT_EQ(got, expected) << "limit " << limit << ", skip hidden " << skip_hidden;
      }
    }
  }
}

// Every entry that is neither a folder nor a link, with the size its own status gives; links not followed.
void serial_sizes(const std::string& dir, std::uint64_t& bytes, std::uint64_t& count) {
  for (const auto& name : listing_order(dir)) {
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      serial_sizes(path, bytes, count);
      continue;
    }
    bytes += S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    ++count;
  }
}

TEST(ParallelWalk, FolderSizesGiveTheSerialSum) {
  ScratchDir s;
  fill_wide_tree(s);
  std::uint64_t bytes = 0, count = 0;
  serial_sizes(s.path(), bytes, count);
  ASSERT_GT(count, 1000u);
  for (int round = 0; round < 3; ++round) {
    const DirSize size = dir_size_walk(s.path(), [] { return false; }).value();
    EXPECT_EQ(size.bytes, bytes);
    EXPECT_EQ(size.file_count, count);
  }
}

TEST(DirSizes, FifosSocketsAndDevicesCountAsFiles) {
  ScratchDir s;
  s.file("tree/plain", "12345");
  ASSERT_EQ(::mkfifo((s / "tree/fifo").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = s / "tree/sub/socket";
  s.dir("tree/sub");
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::uint64_t expected = 3;
  if (::mknod((s / "tree/sub/null-device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0) ++expected;
  s.link("tree/link-to-fifo", s / "tree/fifo");
  const DirSize size = dir_size_walk(s / "tree", [] { return false; }).value();
  ::close(sock);
  EXPECT_EQ(size.bytes, 5u);
  EXPECT_EQ(size.file_count, expected);
}

}  // namespace
}  // namespace kelo::files
