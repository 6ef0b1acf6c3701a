/*
 * Checks the icons that shell_icon and shell_item_icon write as PNG files, against a theme made
 * for the test. Every theme picture has a colour that tells it apart where it matters, so one
 * pixel of the result shows which picture was chosen and how it was placed. The fixture writes the
 * theme and sets the environment before it starts the subsystem, then creates the sample files.
 * Tests invoke a command through the bridge, read the file named by cache_path, and compare
 * pixels, file names or error texts.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "shell/image_fixtures.hpp"
#include "shell/subsystem.hpp"
#include "shell/thumbnail_state.hpp"
#include "support/test_bridge.hpp"

namespace kelo::shell {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::Pixels;

using Rgba = std::vector<std::uint16_t>;
const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255}, kBlack{0, 0, 0, 255},
    kClear{0, 0, 0, 0};

// A small icon theme of flat colours, so that an answer shows which picture the lookup chose.
void write_fixture_theme(const fs::path& share) {
  // The folder name is the theme's identifier and must match the value SetUp puts in
  // KELO_ICON_THEME.
  const fs::path theme = share / "icons" / "kelo-test";
  const std::vector<std::pair<std::string, int>> dirs = {
      {"256x256/mimetypes", 256}, {"48x48/mimetypes", 48}, {"256x256/places", 256}, {"96x96/emblems", 96}};
  std::string index = "[Icon Theme]\nName=Kelo Test\nComment=test fixture\nDirectories=";
  for (const auto& [dir, size] : dirs)
    index += dir + ",";
  index += "\n";
  // A theme folder has to be listed under Directories and also described in a section of its own.
  // Fixed means the pictures are meant for exactly the stated size.
  for (const auto& [dir, size] : dirs) {
    index += "\n[" + dir + "]\nSize=" + std::to_string(size) + "\nType=Fixed\n";
    index += dir.find("mimetypes") != std::string::npos ? "Context=MimeTypes\n" : "Context=Places\n";
    fs::create_directories(theme / dir);
  }
  test::write_bytes(theme / "index.theme", index);

  auto icon = [&](const std::string& dir, const std::string& name, const Pixels& p) {
    test::write_png(theme / dir / (name + ".png"), p);
  };
  icon("256x256/mimetypes", "text-plain", Pixels::filled(256, 256, kRed));
  // A small picture in a large transparent square: the 48-pixel icon is drawn instead.
  Pixels framed = Pixels::filled(256, 256, kClear);
  // The visible part is 40 pixels wide (148 - 108) in a square of 256, well under half of it.
  for (int y = 108; y < 148; ++y)
    for (int x = 108; x < 148; ++x)
      for (int c = 0; c < 4; ++c)
        framed.samples[(y * 256 + x) * 4 + c] = Rgba{0, 255, 0, 255}[c];
  icon("256x256/mimetypes", "image-png", framed);
  icon("48x48/mimetypes", "image-png", Pixels::filled(48, 48, kBlue));
  icon("256x256/mimetypes", "application-pdf", Pixels::filled(256, 128, kYellow));
  // Fully transparent at 256 but blue at 48, so the result tells whether the lookup moved to the
  // smaller picture.
  icon("256x256/mimetypes", "video-mp4", Pixels::filled(256, 256, kClear));
  icon("48x48/mimetypes", "video-mp4", Pixels::filled(48, 48, kBlue));
  icon("96x96/emblems", "emblem-symbolic-link", Pixels::filled(96, 96, kBlack));
  // Each place has its own grey, which the test of virtual items uses to recognise it.
  icon("256x256/places", "user-trash", Pixels::filled(256, 256, {10, 10, 10, 255}));
  icon("256x256/places", "user-trash-full", Pixels::filled(256, 256, {20, 20, 20, 255}));
  icon("256x256/places", "computer", Pixels::filled(256, 256, {30, 30, 30, 255}));
  icon("256x256/places", "user-home", Pixels::filled(256, 256, {40, 40, 40, 255}));
  icon("256x256/places", "network-workgroup", Pixels::filled(256, 256, {50, 50, 50, 255}));
  icon("256x256/places", "preferences-system", Pixels::filled(256, 256, {60, 60, 60, 255}));
}

struct ShellIconTest : ::testing::Test {
  test::TestBridge bridge;
  fs::path files = test::test_root() / "files";

  void SetUp() override {
    const fs::path share = test::test_root() / "share";
    write_fixture_theme(share);
    // The fixture's folder stands first and so takes precedence over /usr/share.
    setenv("XDG_DATA_DIRS", (share.string() + ":/usr/share").c_str(), 1);
    setenv("KELO_ICON_THEME", "kelo-test", 1);
    test::start_clean({files});
    startup(bridge.app());
    fs::create_directories(files);
    // All the files have the same content, so the different icons must come from their names.
    for (const char* name : {"notes.txt", "photo.png", "doc.pdf", "clip.mp4"})
      test::write_bytes(files / name, "hello");
  }

  // Returns an empty picture on failure: ASSERT macros cannot be used in a function that returns a
  // value, so the failed EXPECT is recorded and the test goes on.
  test::PngFile icon(const std::string& command, const Json& args) {
    auto answer = bridge.invoke(command, args);
    EXPECT_TRUE(answer.ok) << answer.error();
    if (!answer.ok) return {};
    return test::read_png(answer.value["cache_path"].get<std::string>());
  }
  // A null size asks for the default, which the tests below see as 64.
  test::PngFile file_icon(const fs::path& path, Json size = nullptr) {
    return icon("shell_icon", {{"source", path.string()}, {"modifiedMs", 0}, {"size", size}});
  }
};

TEST_F(ShellIconTest, ThemePictureChosenBySizeAndVisibleArea) {
  auto text = file_icon(files / "notes.txt");
  EXPECT_EQ(text.width, 64u);
  EXPECT_EQ(text.height, 64u);
  // Colour type 6 in a PNG is RGB with alpha.
  EXPECT_EQ(text.colour_type, 6);
  EXPECT_EQ(text.pixels.at(32, 32), kRed);
  // Visible part under half the large square: the 48-pixel picture.
  EXPECT_EQ(file_icon(files / "photo.png").pixels.at(32, 32), kBlue);
  // Nothing visible at all: the large picture is kept as it is.
  EXPECT_EQ(file_icon(files / "clip.mp4").pixels.at(32, 32)[3], 0);
  // A non-square picture is centred on a transparent square, not stretched.
  auto pdf = file_icon(files / "doc.pdf");
  // The 256 × 128 picture becomes 64 × 32 and fills rows 16 to 47, so rows 4 and 59 are
  // transparent and row 32 is yellow.
  EXPECT_EQ(pdf.pixels.at(32, 4)[3], 0);
  EXPECT_EQ(pdf.pixels.at(32, 59)[3], 0);
  EXPECT_EQ(pdf.pixels.at(32, 32), kYellow);
}

TEST_F(ShellIconTest, SizesAreClampedIntoTheName) {
  // Sizes are held between 16 and 256: 8 becomes 16 and 1000 becomes 256. The file name carries
  // the size after clamping, so with modifiedMs 3 the first one ends in _3_16.png.
  for (auto [requested, side] :
       std::vector<std::pair<int, std::uint32_t>>{{8, 16}, {1000, 256}, {256, 256}}) {
    auto answer = bridge.invoke(
        "shell_icon", {{"source", (files / "notes.txt").string()}, {"modifiedMs", 3}, {"size", requested}});
    ASSERT_TRUE(answer.ok) << answer.error();
    const std::string path = answer.value["cache_path"];
    EXPECT_TRUE(path.ends_with("_3_" + std::to_string(side) + ".png")) << path;
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("icon_v4_"));
    EXPECT_EQ(test::read_png(path).width, side);
  }
}

TEST_F(ShellIconTest, LinksCarryTheEmblem) {
  fs::create_symlink(files / "notes.txt", files / "link.txt");
  auto link = file_icon(files / "link.txt");
  EXPECT_EQ(link.pixels.at(4, 60), kBlack);  // lower left
  // The opposite corner keeps the red of the text icon, so the emblem covers a part of the picture
  // and does not replace it.
  EXPECT_EQ(link.pixels.at(60, 4), kRed);
  // The link's target is asked for with the same modifiedMs and size and still shows no emblem, so
  // the two do not share a cached file.
  EXPECT_EQ(file_icon(files / "notes.txt").pixels.at(4, 60), kRed);
  // A shell item named by the link's path shows no emblem (another modifiedMs: both commands name their
  // files alike, so the same one would be a cache hit on the file icon).
  auto item = icon("shell_item_icon", {{"key", (files / "link.txt").string()}, {"modifiedMs", 1}});
  EXPECT_EQ(item.pixels.at(4, 60), kRed);
}

TEST_F(ShellIconTest, SpellingsOfOneItemShareAFile) {
  auto first = bridge.invoke("shell_icon", {{"source", (files / "notes.txt").string()}, {"modifiedMs", 9}});
  ASSERT_TRUE(first.ok) << first.error();
  std::string other = (files / "notes.txt").string();
  // Spells the same path with backslashes in place of slashes.
  std::replace(other.begin(), other.end(), '/', '\\');
  auto second = bridge.invoke("shell_icon", {{"source", other}, {"modifiedMs", 9}});
  ASSERT_TRUE(second.ok) << second.error();
  EXPECT_EQ(second.value["cached"], true);
  // The answer repeats the caller's own spelling, while the cached file is the one made for the
  // first spelling.
  EXPECT_EQ(second.value["source"], other);
  EXPECT_EQ(second.value["cache_path"], first.value["cache_path"]);
  // A name in another case is another item: its image has a file of its own.
  test::write_bytes(files / "NOTES.txt", "hello");
  auto upper = bridge.invoke("shell_icon", {{"source", (files / "NOTES.txt").string()}, {"modifiedMs", 9}});
  ASSERT_TRUE(upper.ok) << upper.error();
  EXPECT_EQ(upper.value["cached"], false);
  EXPECT_NE(upper.value["cache_path"], first.value["cache_path"]);
}

TEST_F(ShellIconTest, VirtualItemsUseTheirThemeIcons) {
  struct Case {
    std::string key;
    std::uint16_t grey;
  };
  // The greys are those of the fixture's place icons: 10 is the empty trash, 60 the system
  // preferences. The last key is written with a capital letter and must still be recognised.
  for (const Case& c : std::vector<Case>{
           {"::trash", 10}, {"::computer", 30}, {"::home", 40}, {"::network", 50}, {"::Settings", 60}}) {
    auto png = icon("shell_item_icon", {{"key", c.key}, {"size", 32}});
    EXPECT_EQ(png.pixels.at(16, 16), (Rgba{c.grey, c.grey, c.grey, 255})) << c.key;
  }
  // The home trash of the test's own home folder. A single file in it is enough to switch the icon
  // from grey 10 to grey 20.
  const fs::path trash = test::test_root() / "home/.local/share/Trash/files";
  fs::create_directories(trash);
  test::write_bytes(trash / "gone.txt", "x");
  // Another modifiedMs gives this picture a file name of its own; with the earlier one the cached
  // icon of the empty trash could come back.
  auto full = icon("shell_item_icon", {{"key", "::trash"}, {"modifiedMs", 1}, {"size", 32}});
  EXPECT_EQ(full.pixels.at(16, 16), (Rgba{20, 20, 20, 255}));
}

TEST_F(ShellIconTest, FailureTexts) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // An unknown virtual key and a missing absolute path both give error 2, a relative path gives
  // error 22, and an empty key has a text without a system error.
  for (const Case& c : std::vector<Case>{
           {"shell_icon",
            {{"source", (files / "missing.txt").string()}, {"modifiedMs", 0}},
            "无法读取系统图标"},
           {"shell_item_icon",
            {{"key", "::nothing"}},
            "无法解析 shell 项目：没有那个文件或目录 (os error 2)"},
           {"shell_item_icon",
            {{"key", (files / "missing").string()}},
            "无法解析 shell 项目：没有那个文件或目录 (os error 2)"},
           {"shell_item_icon", {{"key", "relative/name"}}, "无法解析 shell 项目：无效的参数 (os error 22)"},
           {"shell_item_icon", {{"key", ""}}, "shell 项目为空"},
       }) {
    auto answer = bridge.invoke(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), c.error) << c.args.dump();
  }
  // shell_item_icon binds without modifiedMs; shell_icon does not.
  EXPECT_FALSE(bridge.invoke("shell_icon", {{"source", (files / "notes.txt").string()}}).ok);
  auto item = bridge.invoke("shell_item_icon", {{"key", "::home"}, {"modifiedMs", nullptr}});
  ASSERT_TRUE(item.ok) << item.error();
  // A null modifiedMs counts as 0 and a size left out as 64, and both appear in the file name.
  EXPECT_TRUE(item.value["cache_path"].get<std::string>().ends_with("_0_64.png"));
}

}  // namespace
}  // namespace kelo::shell
