/*
 * Runs the commands empty_recycle_bin and open_windows_settings through a TestBridge and checks
 * both the answer and what is left on disk. The trash tests build trash folders under the test
 * root and beside the data folder, invoke the command, then look at the folders again. The
 * settings tests check the accepted page names and the order of candidate programs, then put shell
 * scripts on PATH that log how they were started. The environment variables that steer a command
 * have to be set before it is invoked.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/paths.hpp"
#include "platform/settings_pages.hpp"
#include "support/file_text.hpp"
#include "support/test_bridge.hpp"

namespace kelo::host {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::read_file;
using test::TestBridge;
using test::write_file;

// KELO_TEST_ROOT has to be set, since a path cannot be built from the null pointer getenv gives
// for a missing variable.
fs::path test_root() {
  return std::getenv("KELO_TEST_ROOT");
}

// The folder check comes first because is_empty throws for a missing path. A folder that was
// removed along with its contents therefore counts as a failure here, not as empty.
bool empty_folder(const fs::path& p) {
  return fs::is_directory(p) && fs::is_empty(p);
}

// A trash folder with a file, a folder tree (one folder read-only), a link out of the trash, their info
// files and the size cache.
void seed_trash(const fs::path& trash, const fs::path& link_target) {
  write_file(trash / "files" / "a.txt", "a");
  write_file(trash / "files" / "tree" / "ro" / "deep.txt", "d");
  // Done after deep.txt is written, because the folder takes no new entries from then on. Without
  // the write bit an ordinary user cannot unlink deep.txt either, so emptying has to restore the
  // permission first.
  fs::permissions(trash / "files" / "tree" / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  // The target is a real folder in use by the test, so a removal that followed the link would
  // delete files outside the trash.
  fs::create_symlink(link_target, trash / "files" / "link");
  for (const char* name : {"a.txt", "tree", "link"})
    write_file(trash / "info" / (std::string(name) + ".trashinfo"), "[Trash Info]\nPath=/x\n");
  // The cache lists sizes of trashed folders, so it has no meaning once "tree" is gone and is
  // expected to go too.
  write_file(trash / "directorysizes", "4096 1 tree\n");
}

TEST(EmptyRecycleBin, EmptiesEveryTrashFolderAndKeepsThem) {
  const std::string uid = std::to_string(::getuid());
  // The home trash is a sibling of the data folder: with data in share/app it is share/Trash.
  const auto home_trash = platform::data_dir().parent_path() / "Trash";
  const auto mount = test_root() / "mnt";
  const auto outside = test_root() / "outside";
  write_file(outside / "keep.txt", "keep");

  seed_trash(home_trash, outside);
  seed_trash(mount / (".Trash-" + uid), outside);
  seed_trash(mount / ".Trash" / uid, outside);
  // Has to follow the seeding, which creates .Trash. The call replaces the whole mode, giving
  // 01777, the form in which a shared .Trash is accepted.
  fs::permissions(mount / ".Trash", fs::perms::all | fs::perms::sticky_bit);
  // A shared .Trash without the sticky bit is not to be trusted, so nothing in it is touched.
  const auto untrusted = test_root() / "mnt2";
  write_file(untrusted / ".Trash" / uid / "files" / "z", "z");
  // Mount points are given as one colon-separated list; here the first is to be emptied and the
  // second left alone.
  ASSERT_EQ(::setenv("KELO_TEST_MOUNT_TOPS", (mount.string() + ":" + untrusted.string()).c_str(), 1), 0);

  TestBridge bridge;
  auto answer = bridge.invoke("empty_recycle_bin");
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_TRUE(answer.value.is_null());
  for (const auto& trash : {home_trash, mount / (".Trash-" + uid), mount / ".Trash" / uid}) {
    EXPECT_TRUE(empty_folder(trash / "files")) << trash;
    EXPECT_TRUE(empty_folder(trash / "info")) << trash;
    EXPECT_FALSE(fs::exists(trash / "directorysizes")) << trash;
  }
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep") << "a link is removed, never followed";
  EXPECT_TRUE(fs::exists(untrusted / ".Trash" / uid / "files" / "z"));

  EXPECT_TRUE(bridge.invoke("empty_recycle_bin").ok) << "an empty trash empties again";
  // With the home trash folder gone altogether, the next call finds neither files nor info there
  // and must still answer ok.
  fs::remove_all(home_trash);
  EXPECT_TRUE(bridge.invoke("empty_recycle_bin").ok) << "no trash at all";
}

// When "files" itself is a link, following it would empty a folder that is not a trash. The
// command reports ENOTDIR (20) for it, yet still goes on to empty "info", so one failure does not
// stop the rest.
TEST(EmptyRecycleBin, ALinkInPlaceOfFilesIsRefusedAndTheRestEmptied) {
  const auto home_trash = platform::data_dir().parent_path() / "Trash";
  const auto elsewhere = test_root() / "elsewhere";
  write_file(elsewhere / "precious.txt", "p");
  fs::create_directories(home_trash);
  fs::create_directory_symlink(elsewhere, home_trash / "files");
  write_file(home_trash / "info" / "precious.txt.trashinfo", "[Trash Info]\n");
  TestBridge bridge;
  auto answer = bridge.invoke("empty_recycle_bin");
  EXPECT_EQ(answer.error(), "清空回收站失败：不是目录 (os error 20)");
  EXPECT_TRUE(fs::exists(elsewhere / "precious.txt"));
  EXPECT_TRUE(empty_folder(home_trash / "info"));
}

// The counterpart of the case above: a link at the level of the whole trash folder is followed, as
// a user may keep the trash on another disk. Only the contents behind it go; the link stays.
TEST(EmptyRecycleBin, AHomeTrashLinkedElsewhereIsEmptied) {
  const auto home_trash = platform::data_dir().parent_path() / "Trash";
  const auto real = test_root() / "bigdisk" / "Trash";
  seed_trash(real, test_root());
  fs::create_directories(home_trash.parent_path());
  fs::create_directory_symlink(real, home_trash);
  TestBridge bridge;
  ASSERT_TRUE(bridge.invoke("empty_recycle_bin").ok);
  EXPECT_TRUE(empty_folder(real / "files"));
  EXPECT_TRUE(empty_folder(real / "info"));
  EXPECT_TRUE(fs::is_symlink(home_trash));
}

// Names are matched without trimming, case folding or alternative spelling, and the error repeats
// the name just as it was sent, spaces included.
TEST(OpenWindowsSettings, OnlyTheExactPageNamesAreKnown) {
  TestBridge bridge;
  for (const std::string page :
       {"Display", " display", "display ", "", "PERSONALIZATION", "personalisation"}) {
    auto answer = bridge.invoke("open_windows_settings", {{"page", page}});
    EXPECT_EQ(answer.error(), "未知的系统设置页：" + page);
  }
  // A page of the wrong type fails while the arguments are read, so it gets the argument error and
  // not the unknown page one.
  EXPECT_EQ(bridge.invoke("open_windows_settings", {{"page", 1}}).error(),
            "invalid args `page` for command `open_windows_settings`: invalid type: integer `1`, expected a "
            "string");
}

TEST(OpenWindowsSettings, ProgramOrderFollowsTheSessionsDesktop) {
  using platform::SettingsPage;
  // Only the first candidate is compared, as it is the one tried before the others.
  auto first = [](SettingsPage page, const char* desktop) {
    return platform::settings_page_commands(page, desktop).front();
  };
  using Argv = platform::Argv;
  EXPECT_EQ(first(SettingsPage::Display, "GNOME"), (Argv{"gnome-control-center", "display"}));
  // The desktop value is a colon-separated list, so GNOME is found behind "ubuntu". Case does not
  // matter either, as "kde" below shows, and an empty value gives the GNOME program.
  EXPECT_EQ(first(SettingsPage::Personalization, "ubuntu:GNOME"),
            (Argv{"gnome-control-center", "background"}));
  EXPECT_EQ(first(SettingsPage::Display, "KDE"), (Argv{"kcmshell6", "kcm_kscreen"}));
  EXPECT_EQ(first(SettingsPage::Personalization, "kde"), (Argv{"kcmshell6", "kcm_lookandfeel"}));
  EXPECT_EQ(first(SettingsPage::Display, "X-Cinnamon:XFCE"), (Argv{"xfce4-display-settings"}));
  EXPECT_EQ(first(SettingsPage::Personalization, "XFCE"), (Argv{"xfce4-appearance-settings"}));
  EXPECT_EQ(first(SettingsPage::Display, ""), (Argv{"gnome-control-center", "display"}));
  // Every desktop's program is still tried after the session's own.
  EXPECT_EQ(platform::settings_page_commands(SettingsPage::Display, "XFCE").size(), 5u);
}

// Fake settings programs on a PATH of their own record how they were started; nothing real is launched.
class FakeSettingsPrograms : public ::testing::Test {
 protected:
  // PATH holds nothing but the fake folder, so an installed settings program cannot be found by
  // name. The scripts still run because they name /bin/sh in full and use the shell's own echo.
  void SetUp() override {
    bin_ = test_root() / "fakebin";
    log_ = test_root() / "launched";
    fs::create_directories(bin_);
    ::setenv("PATH", bin_.c_str(), 1);
    // A settings program is a window: it is started only where a display could show it.
    ::setenv("DISPLAY", ":kelo-settings-test", 1);
  }
  // Code that runs later in this process would otherwise take the made-up display for a real one.
  void TearDown() override { ::unsetenv("DISPLAY"); }
  void add(const std::string& name) {
    // The script logs its own name without the folder, a space, then its arguments. A program
    // started without arguments thus leaves a trailing space, as in "xfce4-appearance-settings
    // \n".
    write_file(bin_ / name, "#!/bin/sh\necho \"${0##*/} $*\" >> \"" + log_.string() + "\"\n");
    fs::permissions(bin_ / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  // The program runs on its own after the command has answered, so this waits up to five seconds
  // for a complete line. Removing the log afterwards keeps one case's line out of the next.
  std::string launched(TestBridge& bridge) {
    bridge.pump_until([&] { return read_file(log_).find('\n') != std::string::npos; },
                      std::chrono::seconds(5));
    const std::string text = read_file(log_);
    fs::remove(log_);
    return text;
  }
  fs::path bin_, log_;
};

TEST_F(FakeSettingsPrograms, StartsTheSessionsProgramWithItsPage) {
  for (const char* name :
       {"gnome-control-center", "kcmshell5", "xfce4-display-settings", "xfce4-appearance-settings"})
    add(name);
  TestBridge bridge;
  const struct {
    const char* desktop;
    const char* page;
    const char* expected;
  } cases[] = {
      {"GNOME", "display", "gnome-control-center display\n"},
      {"XFCE", "personalization", "xfce4-appearance-settings \n"},
      {"KDE", "display", "kcmshell5 kcm_kscreen\n"},  // kcmshell6 is not installed here
      {"", "personalization", "gnome-control-center background\n"},
  };
  for (const auto& c : cases) {
    ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    auto answer = bridge.invoke("open_windows_settings", {{"page", c.page}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(launched(bridge), c.expected) << c.desktop << " " << c.page;
  }
}

// The fake folder starts out empty, so no candidate is found and the error carries ENOENT (2).
TEST_F(FakeSettingsPrograms, NoProgramFoundKeepsTheErrorForm) {
  TestBridge bridge;
  EXPECT_EQ(bridge.invoke("open_windows_settings", {{"page", "display"}}).error(),
            "无法打开桌面的显示设置（错误 2）");
  // A relative PATH entry is never searched, even when the working folder holds the program.
  add("gnome-control-center");
  const auto cwd = fs::current_path();
  // From inside bin_, the PATH entry "." would reach the program just added, so getting the same
  // error again shows that the entry was skipped.
  fs::current_path(bin_);
  ::setenv("PATH", ".:fakebin", 1);
  EXPECT_EQ(bridge.invoke("open_windows_settings", {{"page", "personalization"}}).error(),
            "无法打开桌面的个性化设置（错误 2）");
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(log_));
}

}  // namespace
}  // namespace kelo::host
