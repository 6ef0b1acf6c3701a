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
  for (std::size_t i = 2; i < answer.value.size(); ++i) {
    const std::string path = answer.value[i]["path"];
    EXPECT_TRUE(path.starts_with("/media/") || path.starts_with("/mnt") || path.starts_with("/run/media/"))
        << path;
    EXPECT_EQ(answer.value[i]["kind"], "drive");
  }
}

TEST(KnownDirs, ReadsTheUserDirsFileAndKeepsKeyOrder) {
  const std::string home = platform::home_dir().string();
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
  std::vector<std::string> keys;
  for (auto it = direct.begin(); it != direct.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"home", "desktop", "publicDesktop", "downloads", "documents",
                                            "pictures", "music", "videos"}));
}

TEST(KnownDirs, ParserTakesOnlyHomeOrAbsoluteValues) {
  auto dirs = platform::parse_user_dirs(
      "XDG_DESKTOP_DIR=\"$HOME\"\nXDG_DOWNLOAD_DIR=$HOME/bare\nXDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n", "/h");
  EXPECT_EQ(dirs.desktop, "/h");
  EXPECT_FALSE(dirs.download);
  EXPECT_FALSE(dirs.documents);
}

}  // namespace
}  // namespace kelo::files
