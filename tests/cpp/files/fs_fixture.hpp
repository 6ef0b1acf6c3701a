/*
 * Gives each test a unique folder on the real file system, removed with everything in it when the
 * object goes out of scope. Its members turn relative names into full paths and return them, ready
 * to hand to the code under test. The free functions take any path and report what is on disk,
 * links and attributes included.
 */
#pragma once
// A scratch folder per test and small helpers to fill it.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelo::test {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& base = "") {
    // KELO_TEST_ROOT must be set when no base is given.
    std::string tmpl = (base.empty() ? std::string(std::getenv("KELO_TEST_ROOT")) : base) + "/scratch-XXXXXX";
    // mkdtemp replaces the X characters in place, so the path is only final after this call.
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed under " << tmpl;
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    // A test may have taken away its folder's permissions, which would block the removal. The
    // error code keeps both calls from throwing in the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  std::string file(const std::string& rel, const std::string& content = "") const {
    const std::string p = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string dir(const std::string& rel) const {
    const std::string p = *this / rel;
    std::filesystem::create_directories(p);
    return p;
  }
  std::string link(const std::string& rel, const std::string& target) const {
    const std::string p = *this / rel;
    // The target is stored as given and need not exist, so dangling links can be made.
    EXPECT_EQ(::symlink(target.c_str(), p.c_str()), 0) << p;
    return p;
  }

 private:
  std::string path_;
};

inline bool exists_own(const std::string& p) {
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(p.c_str(), &st) == 0;
}

inline std::string read_text(const std::string& p) {
  std::string out;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened reads the same as an empty one.
  if (fd < 0) return out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// Every name in a folder, hidden ones (a temporary left behind) included, a folder's followed by "/" and
// its own names.
inline std::vector<std::string> tree_of(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = std::filesystem::relative(it->path(), folder).string();
    if (it->is_directory() && !it->is_symlink()) name += "/";
    // A folder a holding b.txt with the text hi gives "a/" and "a/b.txt=hi". A link to a file
    // shows its target's text.
    names.push_back(name + (it->is_regular_file() ? "=" + read_text(it->path().string()) : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sets or clears the immutable attribute; false when the file system or our privileges do not allow it.
inline bool set_immutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    // The other attributes are read first and written back unchanged.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace kelo::test
