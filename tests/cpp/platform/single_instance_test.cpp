/*
 * Checks where SingleInstance puts its lock and which folders and lock files it refuses. Each case
 * builds a RuntimeEnv, which redirects the environment to a fresh folder, prepares that folder,
 * and then calls acquire. A refusal has two forms: running is true when another holder has the
 * lock, and otherwise cause names the path and what is wrong with it. The environment object is
 * declared before the acquired lock, so the lock is released before the folder is deleted.
 */
#include "platform/single_instance.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace kelo::platform {
namespace {

namespace fs = std::filesystem;

// A uid that is not ours, for folders "another user" made first; only root can give a file away.
constexpr uid_t kOtherUid = 65534;

// Points XDG_RUNTIME_DIR (or, with fallback, TMPDIR with XDG_RUNTIME_DIR unset) at a fresh folder for one
// case, and puts the test's own back afterwards.
class RuntimeEnv {
 public:
  // The folder is emptied first, so remains of a killed run cannot affect the case. The old values
  // are saved before either variable is changed, because the destructor depends on them.
  explicit RuntimeEnv(const std::string& name, bool fallback = false) {
    root_ = fs::path(std::getenv("KELO_TEST_ROOT")) / ("instance-" + name);
    fs::remove_all(root_);
    fs::create_directories(root_);
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_runtime_ = v;
    if (const char* v = std::getenv("TMPDIR")) saved_tmpdir_ = v;
    if (fallback) {
      unsetenv("XDG_RUNTIME_DIR");
      setenv("TMPDIR", root_.c_str(), 1);
    } else {
      setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
  }
  ~RuntimeEnv() {
    restore("XDG_RUNTIME_DIR", saved_runtime_);
    restore("TMPDIR", saved_tmpdir_);
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  fs::path folder() const { return root_ / "com.kelo.app"; }
  // The fallback adds a level named after the user, such as kelo-1000, because a temporary folder
  // is normally shared between users.
  fs::path fallback_parent() const { return root_ / ("kelo-" + std::to_string(::getuid())); }

 private:
  // An empty optional means the variable was not set, which is restored by unsetting it; an empty
  // string would be a different state.
  static void restore(const char* var, const std::optional<std::string>& value) {
    if (value)
      setenv(var, value->c_str(), 1);
    else
      unsetenv(var);
  }
  fs::path root_;
  std::optional<std::string> saved_runtime_;
  std::optional<std::string> saved_tmpdir_;
};

std::string quoted(const fs::path& p) {
  return "\"" + p.string() + "\"";
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out.insert(e.path().filename().string());
  return out;
}

// Looks at the entry itself and does not follow a link. The mask keeps the permission, set-id and
// sticky bits and drops the file type.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// The setup and the expected message are functions because both need paths below a root that
// exists only once the case's RuntimeEnv is built. Every case must give a cause and leave running
// false, so that a broken folder is not mistaken for a second start.
TEST(SingleInstanceFolder, AnUnusableRuntimeFolderOrLockIsRefusedWithItsCause) {
  struct Case {
    const char* name;
    std::function<void(const RuntimeEnv&)> make;
    std::function<std::string(const RuntimeEnv&)> cause;
  };
  const Case cases[] = {
      {"folder-link",
       [](const RuntimeEnv& e) {
         fs::create_directory(e.root() / "elsewhere");
         fs::create_directory_symlink(e.root() / "elsewhere", e.folder());
       },
       [](const RuntimeEnv& e) { return "the runtime folder " + quoted(e.folder()) + " is a link"; }},
      {"folder-dangling-link",
       [](const RuntimeEnv& e) { fs::create_symlink(e.root() / "nowhere", e.folder()); },
       [](const RuntimeEnv& e) { return "the runtime folder " + quoted(e.folder()) + " is a link"; }},
      {"folder-file", [](const RuntimeEnv& e) { std::ofstream(e.folder()) << "x"; },
       [](const RuntimeEnv& e) { return "the runtime folder " + quoted(e.folder()) + " is not a folder"; }},
      {"lock-link",
       [](const RuntimeEnv& e) {
         fs::create_directory(e.folder());
         std::ofstream(e.root() / "target") << "";
         fs::create_symlink(e.root() / "target", e.folder() / "instance.lock");
       },
       [](const RuntimeEnv& e) {
         return "the lock file " + quoted(e.folder() / "instance.lock") + " is a link";
       }},
      {"lock-dangling-link",
       [](const RuntimeEnv& e) {
         fs::create_directory(e.folder());
         // Opening a dangling link with permission to create would make its target, so this name
         // is looked for after each case.
         fs::create_symlink(e.root() / "made-through-the-link", e.folder() / "instance.lock");
       },
       [](const RuntimeEnv& e) {
         return "the lock file " + quoted(e.folder() / "instance.lock") + " is a link";
       }},
      {"lock-folder", [](const RuntimeEnv& e) { fs::create_directories(e.folder() / "instance.lock"); },
       [](const RuntimeEnv& e) {
         return "the lock file " + quoted(e.folder() / "instance.lock") + " is a folder";
       }},
      {"lock-fifo",
       [](const RuntimeEnv& e) {
         fs::create_directory(e.folder());
         // A FIFO is a special risk for a start, as opening one can block until another process
         // opens the other end.
         ASSERT_EQ(::mkfifo((e.folder() / "instance.lock").c_str(), 0600), 0);
       },
       [](const RuntimeEnv& e) {
         return "the lock file " + quoted(e.folder() / "instance.lock") + " is not a regular file";
       }},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so the environment is restored and the folder removed before the
    // next one begins.
    RuntimeEnv env(c.name);
    c.make(env);
    auto got = SingleInstance::acquire();
    ASSERT_FALSE(got) << c.name;
    EXPECT_FALSE(got.error().running) << c.name;
    EXPECT_EQ(got.error().cause, c.cause(env)) << c.name;
    EXPECT_FALSE(fs::exists(env.root() / "made-through-the-link")) << c.name;
  }
}

TEST(SingleInstanceFolder, FoldersAndLocksOfAnotherUserAreRefusedAndNothingIsMadeInThem) {
  {
    RuntimeEnv env("foreign-folder");
    fs::create_directory(env.folder());
    // Giving a folder away needs root. The skip leaves the whole test, so the second block runs
    // only where chown has already worked, and can assert it.
    if (::chown(env.folder().c_str(), kOtherUid, kOtherUid) != 0)
      GTEST_SKIP() << "not root: cannot make a folder of another user";
    auto got = SingleInstance::acquire();
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().running);
    EXPECT_EQ(got.error().cause,
              "the runtime folder " + quoted(env.folder()) + " belongs to another user (uid 65534)");
    EXPECT_TRUE(names_in(env.folder()).empty()) << "no lock made in another user's folder";
  }
  {
    RuntimeEnv env("foreign-lock");
    fs::create_directory(env.folder());
    // Here the folder is our own and only the lock in it is foreign, so ownership has to be
    // checked for both.
    const auto lock = env.folder() / "instance.lock";
    std::ofstream(lock) << "";
    ASSERT_EQ(::chown(lock.c_str(), kOtherUid, kOtherUid), 0);
    auto got = SingleInstance::acquire();
    ASSERT_FALSE(got);
    EXPECT_FALSE(got.error().running);
    EXPECT_EQ(got.error().cause, "the lock file " + quoted(lock) + " belongs to another user (uid 65534)");
  }
}

// Three states of the fallback parent: missing, own but open to others, and owned by another user.
// The first two end in a lock; the third is refused.
TEST(SingleInstanceFolder, TheFallbackIsOneFolderForEveryStartAndATakenOneIsRefused) {
  {
    RuntimeEnv env("fallback", /*fallback=*/true);
    auto first = SingleInstance::acquire();
    ASSERT_TRUE(first) << first.error().cause;
    EXPECT_TRUE(fs::is_regular_file(env.fallback_parent() / "com.kelo.app" / "instance.lock"));
    EXPECT_EQ(mode_of(env.fallback_parent()), 0700u);
    EXPECT_EQ(mode_of(env.fallback_parent() / "com.kelo.app"), 0700u);
    // The first lock is still held, so each further start must find the same folder and report
    // running. A start that chose a new folder would get a lock of its own, and two instances
    // would run.
    for (int i = 0; i < 2; ++i) {
      auto again = SingleInstance::acquire();
      ASSERT_FALSE(again);
      EXPECT_TRUE(again.error().running);
    }
    // The parent must be the only entry, which shows that the repeated starts made nothing beside
    // it.
    EXPECT_EQ(names_in(env.root()), std::set<std::string>{env.fallback_parent().filename().string()});
  }
  {
    RuntimeEnv env("fallback-open", /*fallback=*/true);
    // The mode given to mkdir is cut by the umask, so the open mode is set by a separate chmod.
    ASSERT_EQ(::mkdir(env.fallback_parent().c_str(), 0700), 0);
    ::chmod(env.fallback_parent().c_str(), 0777);
    auto first = SingleInstance::acquire();
    ASSERT_TRUE(first) << first.error().cause;
    EXPECT_EQ(mode_of(env.fallback_parent()), 0700u) << "closed to others, who could move the lock away";
  }
  {
    RuntimeEnv env("fallback-taken", /*fallback=*/true);
    ASSERT_EQ(::mkdir(env.fallback_parent().c_str(), 0777), 0);
    if (::chown(env.fallback_parent().c_str(), kOtherUid, kOtherUid) != 0)
      GTEST_SKIP() << "not root: cannot make a folder of another user";
    ::chmod(env.fallback_parent().c_str(), 0777);
    // Tried twice to show that a refusal changes nothing that would let the next start through.
    for (int i = 0; i < 2; ++i) {
      auto got = SingleInstance::acquire();
      ASSERT_FALSE(got);
      EXPECT_FALSE(got.error().running);
      EXPECT_EQ(got.error().cause, "the runtime folder's parent " + quoted(env.fallback_parent()) +
                                       " belongs to another user (uid 65534)");
    }
    EXPECT_EQ(names_in(env.root()), std::set<std::string>{env.fallback_parent().filename().string()})
        << "no fresh folders left behind";
    EXPECT_TRUE(names_in(env.fallback_parent()).empty());
  }
}

// An own folder with too wide a mode is tightened from 0755 to 0700 and used, not refused, and the
// lock in it is readable and writable by its owner only.
TEST(SingleInstanceFolder, AnOwnFolderOpenToOthersIsClosedAndServes) {
  RuntimeEnv env("open-folder");
  ASSERT_EQ(::mkdir(env.folder().c_str(), 0700), 0);
  ::chmod(env.folder().c_str(), 0755);
  auto first = SingleInstance::acquire();
  ASSERT_TRUE(first) << first.error().cause;
  EXPECT_EQ(mode_of(env.folder()), 0700u);
  EXPECT_EQ(mode_of(env.folder() / "instance.lock"), 0600u);
}

}  // namespace
}  // namespace kelo::platform
