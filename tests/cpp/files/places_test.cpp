/*
 * Checks which starting places the "roots" and "known_dirs" commands offer, and how entries in
 * user-dirs.dirs are read. Most checks send a command through TestBridge and compare the JSON
 * answer; key order and single parser rules are checked by direct calls. The known_dirs tests
 * write into the home and config folders that platform:: names. The first of them expects no
 * Pictures folder in the home and the second creates one, so on a shared home their order matters.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "files/fs_fixture.hpp"
#include "files/places.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::TestBridge;

TEST(Roots, HomeFirstThenTheRootAsDrives) {
  TestBridge bridge;
  auto answer = bridge.invoke("roots");
  ASSERT_TRUE(answer.ok) << answer.error();
  ASSERT_GE(answer.value.size(), 2u);
  EXPECT_EQ(answer.value[0],
            (Json{{"kind", "home"}, {"name", "主目录"}, {"path", platform::home_dir().string()}}));
  EXPECT_EQ(answer.value[1], (Json{{"kind", "drive"}, {"name", "/"}, {"path", "/"}}));
  // Further drives depend on what the machine has mounted, so the loop may not run at all, and
  // only the kind and the place are checked. "/mnt" has no closing slash because it can be a mount
  // point itself.
  for (std::size_t i = 2; i < answer.value.size(); ++i) {
    const std::string path = answer.value[i]["path"];
    EXPECT_TRUE(path.starts_with("/media/") || path.starts_with("/mnt") || path.starts_with("/run/media/"))
        << path;
    EXPECT_EQ(answer.value[i]["kind"], "drive");
  }
}

TEST(KnownDirs, ReadsTheUserDirsFileAndKeepsKeyOrder) {
  const std::string home = platform::home_dir().string();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the command reads it. Its lines try $HOME, a closing slash that is dropped, a relative value,
  // blanks with escaped quotes, and a quote left open.
  std::ofstream(platform::config_home() / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
         "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
         "XDG_PICTURES_DIR=\"relative/Pictures\"\n"
         "  XDG_MUSIC_DIR = \"$HOME/My \\\"Music\\\"\"\n"
         "XDG_VIDEOS_DIR=\"$HOME/unclosed\n";
  TestBridge bridge;
  auto answer = bridge.invoke("known_dirs");
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, (Json{{"home", home},
                                {"desktop", home + "/Desktop"},
                                {"publicDesktop", nullptr},
                                {"downloads", home + "/Downloads"},
                                {"documents", "/srv/docs"},
                                {"pictures", nullptr},
                                {"music", home + "/My \"Music\""},
                                {"videos", nullptr}}));
  auto direct = kelo::files::to_json(kelo::files::known_dirs());
  // Read from the object to_json returns, before any passage through the bridge. The expected
  // order is not alphabetical: "publicDesktop" stands before "downloads".
  std::vector<std::string> keys;
  for (auto it = direct.begin(); it != direct.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"home", "desktop", "publicDesktop", "downloads", "documents",
                                            "pictures", "music", "videos"}));
}

// Without a user-dirs entry, xdg-user-dirs' own defaults stand in, but only folders that are there; an entry,
// even one naming a folder that is not there, wins.
TEST(KnownDirs, FoldersWithoutAnEntryAreTheDefaultsThatExist) {
  namespace fs = std::filesystem;
  const std::string home = platform::home_dir().string();
  // Read before the loop points XDG_CONFIG_HOME elsewhere, since it serves both as the second
  // case's folder and as the value to restore.
  const std::string own_config = platform::config_home().string();
  for (const char* name : {"Pictures", "Documents", "Music"})
    fs::create_directories(home + "/" + name);
  std::ofstream(home + "/Videos") << "a file, not a folder";
  test::ScratchDir elsewhere;  // outside the home
  // In the second case a relative entry counts as none: Music falls back to the existing folder in
  // the home, while "/srv/pics" is answered without being created here.
  const struct {
    std::string config_home;
    std::optional<std::string> user_dirs;  // none: no file there
    Json expected;
  } cases[] = {
      {elsewhere.path(),
       std::nullopt,
       {{"home", home},
        {"desktop", home + "/Desktop"},
        {"publicDesktop", nullptr},
        {"downloads", nullptr},  // no such folder
        {"documents", home + "/Documents"},
        {"pictures", home + "/Pictures"},
        {"music", home + "/Music"},
        {"videos", nullptr}}},  // a file of that name is no folder
      {own_config,
       "XDG_PICTURES_DIR=\"/srv/pics\"\nXDG_MUSIC_DIR=\"relative\"\n",
       {{"home", home},
        {"desktop", home + "/Desktop"},
        {"publicDesktop", nullptr},
        {"downloads", nullptr},
        {"documents", home + "/Documents"},
        {"pictures", "/srv/pics"},
        {"music", home + "/Music"},
        {"videos", nullptr}}},
  };
  TestBridge bridge;
  // One bridge answers both cases, so the command has to look up the config folder anew at each
  // call.
  for (const auto& c : cases) {
    ::setenv("XDG_CONFIG_HOME", c.config_home.c_str(), 1);
    // Clears a file an earlier test may have left; remove() just returns false when there is none.
    fs::remove(c.config_home + "/user-dirs.dirs");
    if (c.user_dirs) std::ofstream(c.config_home + "/user-dirs.dirs") << *c.user_dirs;
    auto answer = bridge.invoke("known_dirs");
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value, c.expected) << c.config_home;
  }
  ::setenv("XDG_CONFIG_HOME", own_config.c_str(), 1);
}

TEST(KnownDirs, ParserTakesOnlyHomeOrAbsoluteValues) {
  // "$HOME" alone gives "/h". The second value lacks quotes, and "$HOMEWORK" only begins like the
  // variable, so it must not become "/hWORK".
  auto dirs = platform::parse_user_dirs(
      "XDG_DESKTOP_DIR=\"$HOME\"\nXDG_DOWNLOAD_DIR=$HOME/bare\nXDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n", "/h");
  EXPECT_EQ(dirs.desktop, "/h");
  EXPECT_FALSE(dirs.download);
  EXPECT_FALSE(dirs.documents);
}

}  // namespace
}  // namespace kelo::files
