/*
 * Runs the `get_thumbnail` command through the test bridge on small images written for each test,
 * then reads the PNG it left in the cache folder. The fixture starts the program on a clean state,
 * and the tests share its ThumbnailState with the command, which lets them work out a cache file's
 * name beforehand or hold a stem as if another call were busy with it. Together they pin down size
 * and colour of the result, when a cached file is reused, what each failure answers, and that one
 * stem is produced by one call at a time.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "shell/cache_names.hpp"
#include "shell/image_fixtures.hpp"
#include "shell/subsystem.hpp"
#include "shell/thumbnail_state.hpp"
#include "support/test_bridge.hpp"

namespace kelo::shell {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::Pixels;
using test::TestBridge;

struct ThumbnailTest : ::testing::Test {
  TestBridge bridge;
  fs::path pictures = test::test_root() / "pictures";

  void SetUp() override {
    test::start_clean({pictures});
    startup(bridge.app());
    fs::create_directories(pictures);
  }
  ThumbnailState& state() { return bridge.app().state<ThumbnailState>(); }
  // A null size is served as 128. The modification time becomes part of the cache file's name, so
  // tests that repeat a request must pass the same one.
  test::Answer thumbnail(const fs::path& source, std::int64_t modified = 0, Json size = nullptr) {
    return bridge.invoke("get_thumbnail",
                         {{"source", source.string()}, {"modifiedMs", modified}, {"size", size}});
  }
};

TEST_F(ThumbnailTest, EveryFormatKeepsItsColourType) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> write;
    std::uint32_t width, height;  // of the thumbnail at size 128
    // The colour types are PNG's own numbers: 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA.
    int colour_type, bit_depth;
  };
  // The longer side becomes 128 and the other follows in proportion, for small sources as well as
  // large ones. The number of samples in each fill decides the colour type: one is grey, two grey
  // with alpha, three RGB, four RGBA.
  const std::vector<Case> cases = {
      {"rgb.png",
       [](auto& p) {
         test::write_png(p, Pixels::filled(64, 32, {10, 200, 30}));
       },
       128, 64, 2, 8},
      {"rgba16.png",
       [](auto& p) {
         test::write_png(p, Pixels::filled(40, 80, {60000, 1000, 30000, 40000}, 16));
       },
       64, 128, 6, 16},
      {"grey16.png", [](auto& p) { test::write_png(p, Pixels::filled(256, 256, {50000}, 16)); }, 128, 128, 0,
       16},
      {"greyalpha.png",
       [](auto& p) {
         test::write_png(p, Pixels::filled(30, 30, {90, 200}));
       },
       128, 128, 4, 8},
      {"grey.jpg", [](auto& p) { test::write_jpeg(p, Pixels::filled(300, 200, {128})); }, 128, 85, 0, 8},
      {"photo.JPEG",
       [](auto& p) {
         test::write_jpeg(p, Pixels::filled(2000, 1000, {200, 40, 40}));
       },
       128, 64, 2, 8},
      {"alpha.webp",
       [](auto& p) {
         test::write_webp(p, Pixels::filled(100, 50, {0, 0, 255, 128}));
       },
       128, 64, 6, 8},
      {"plain.bmp",
       [](auto& p) {
         // 128 / 5 = 25.6, and 3 × 25.6 = 76.8, which is rounded to 77.
         test::write_bmp(p, Pixels::filled(5, 3, {250, 120, 10}));
       },
       128, 77, 2, 8},
  };
  for (const auto& c : cases) {
    // Names the format in a failure message, since the checks below are the same for every case.
    SCOPED_TRACE(c.name);
    const auto source = pictures / c.name;
    c.write(source);
    auto answer = thumbnail(source);
    ASSERT_TRUE(answer.ok) << answer.error();
    auto png = test::read_png(answer.value["cache_path"].get<std::string>());
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.colour_type, c.colour_type);
    EXPECT_EQ(png.bit_depth, c.bit_depth);
  }
}

TEST_F(ThumbnailTest, SamplesSurviveTheRoundTrip) {
  // 16-bit values must not be cut to 8 bits, and BMP's blue-green-red order must come out as RGB.
  test::write_png(pictures / "deep.png", Pixels::filled(48, 48, {60001, 1234, 30000}, 16));
  test::write_bmp(pictures / "order.bmp", Pixels::filled(4, 4, {250, 120, 10}));
  // The image has one colour throughout, so scaling cannot change a sample and any difference
  // comes from conversion. Cut to 8 bits and widened again, 60001 would be 234 × 257 = 60138.
  auto deep = test::read_png(thumbnail(pictures / "deep.png").value["cache_path"].get<std::string>());
  EXPECT_EQ(deep.pixels.at(10, 10), (std::vector<std::uint16_t>{60001, 1234, 30000}));
  auto bmp = test::read_png(thumbnail(pictures / "order.bmp").value["cache_path"].get<std::string>());
  EXPECT_EQ(bmp.pixels.at(3, 3), (std::vector<std::uint16_t>{250, 120, 10}));
}

TEST_F(ThumbnailTest, AnimatedGifGivesItsFirstFrame) {
  test::write_gif(pictures / "anim.gif",
                  {Pixels::filled(64, 32, {255, 0, 0}), Pixels::filled(64, 32, {0, 0, 255})});
  auto answer = thumbnail(pictures / "anim.gif");
  ASSERT_TRUE(answer.ok) << answer.error();
  auto png = test::read_png(answer.value["cache_path"].get<std::string>());
  EXPECT_EQ(png.width, 128u);
  EXPECT_EQ(png.height, 64u);  // one frame, not the strip of two
  // Row 60 of 64 is near the lower edge, where a strip of both frames would show the blue one.
  // Such a strip would be 64 × 64 and come out 128 × 128. The colours are compared with a margin,
  // not exactly.
  auto px = png.pixels.at(64, 60);
  EXPECT_GT(px[0], 200);
  EXPECT_LT(px[2], 50);
}

TEST_F(ThumbnailTest, EnlargementAveragesTheCoveredArea) {
  // 3 × 1 grey at the smallest size 48: each source pixel covers exactly 16 output columns.
  Pixels strip{3, 1, 1, 8, {0, 90, 180}};
  test::write_png(pictures / "strip.png", strip);
  auto answer = thumbnail(pictures / "strip.png", 0, 10);
  ASSERT_TRUE(answer.ok) << answer.error();
  auto png = test::read_png(answer.value["cache_path"].get<std::string>());
  ASSERT_EQ(png.width, 48u);
  ASSERT_EQ(png.height, 16u);
  // The columns checked are the first and last of each block, where blending with a neighbour
  // would show first. With whole-number division, x = 31 gives 1 × 90 = 90 and x = 32 gives 2 × 90
  // = 180.
  for (int x : {0, 15, 16, 31, 32, 47})
    EXPECT_EQ(png.pixels.at(x, 8)[0], x / 16 * 90) << x;
}

TEST_F(ThumbnailTest, CacheFilesAreNamedAndReused) {
  test::write_png(pictures / "a.png", Pixels::filled(64, 32, {1, 2, 3}));
  const std::string source = (pictures / "a.png").string();
  // A size above 512 is lowered to 512 before the name is made, so the later request for 512 finds
  // this same file.
  auto first = thumbnail(source, -5, 4096);
  ASSERT_TRUE(first.ok) << first.error();
  const fs::path expected = state().dir / (thumbnail_stem(source, -5, 512) + ".png");
  EXPECT_EQ(first.value, (Json{{"source", source}, {"cache_path", expected.string()}, {"cached", false}}));
  // Cut at the first underscore, the stem shows its readable end: the time with its sign, then the
  // size actually used.
  EXPECT_EQ(thumbnail_stem(source, -5, 512).substr(thumbnail_stem(source, -5, 512).find('_')), "_-5_512");
  // The temporary file must be gone once the call has answered.
  EXPECT_FALSE(fs::exists(fs::path(expected).replace_extension(".png.tmp")));

  auto again = thumbnail(source, -5, 512);
  EXPECT_EQ(again.value["cached"], true);
  EXPECT_EQ(again.value["cache_path"], first.value["cache_path"]);
  // One millisecond or one pixel of difference is enough for a separate cache file.
  EXPECT_NE(thumbnail(source, -4, 512).value["cache_path"], first.value["cache_path"]);
  EXPECT_NE(thumbnail(source, -5, 511).value["cache_path"], first.value["cache_path"]);
  // Another spelling of the source is another file for thumbnails.
  auto upper = thumbnail(pictures / "A.png", -5, 512);
  // Only `a.png` was written, and names here differ by case, so there is no such source.
  EXPECT_FALSE(upper.ok);
}

TEST_F(ThumbnailTest, EmptyCacheFileIsProducedAgain) {
  test::write_png(pictures / "b.png", Pixels::filled(10, 10, {9, 9, 9}));
  const std::string source = (pictures / "b.png").string();
  const fs::path path = state().dir / (thumbnail_stem(source, 1, 128) + ".png");
  // Planted under the very name the call will work out: time 1 and the default size 128. With
  // another stem the call would never meet it.
  test::write_bytes(path, "");
  auto answer = thumbnail(source, 1);
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value["cached"], false);
  EXPECT_GT(fs::file_size(path), 0u);
  // Whatever else sits there is served as it is.
  test::write_bytes(path, "not a png");
  // A cached file counts when it is not empty; its content is not examined.
  EXPECT_EQ(thumbnail(source, 1).value["cached"], true);
}

TEST_F(ThumbnailTest, FailuresAnswerTheLibraryTextAndLeaveNoFile) {
  test::write_png(pictures / "real.png", Pixels::filled(8, 8, {1, 2, 3}));
  // The same PNG bytes under other names show that the extension picks the decoder and the content
  // does not.
  fs::copy_file(pictures / "real.png", pictures / "png-inside.jpg");
  fs::copy_file(pictures / "real.png", pictures / "notes.txt");
  fs::copy_file(pictures / "real.png", pictures / "noext");
  test::write_jpeg(pictures / "jpeg-inside.png", Pixels::filled(8, 8, {1, 2, 3}));
  test::write_bytes(pictures / "garbage.webp", "RIFF0000WEBPnonsense");
  test::write_bytes(pictures / "text.bmp", "hello");
  // Opening a pipe for reading waits for a writer, and there is none, so it has to be refused by
  // its file type before it is opened.
  ASSERT_EQ(::mkfifo((pictures / "pipe.png").c_str(), 0600), 0);
  fs::create_directories(pictures / "folder.png");

  struct Case {
    std::string name;
    std::string error;  // empty: any library text
  };
  // `missing.txt` fixes the order of the checks: a file that is not there is reported as such,
  // before its unsupported extension is looked at.
  for (const Case& c : std::vector<Case>{
           {"notes.txt", "不支持“txt”格式的图片"},
           {"noext", "文件名没有扩展名，无法确定图片格式"},
           {"missing.png", "没有那个文件或目录 (os error 2)"},
           {"missing.txt", "没有那个文件或目录 (os error 2)"},
           {"pipe.png", "它不是普通文件"},
           {"folder.png", "是一个目录 (os error 21)"},
           {"text.bmp", "文件内容不是 BMP 图片"},
           {"png-inside.jpg", ""},
           {"jpeg-inside.png", ""},
           {"garbage.webp", ""},
       }) {
    SCOPED_TRACE(c.name);
    for (int attempt = 0; attempt < 2; ++attempt) {  // a failure leaves the stem free for the next try
      auto answer = thumbnail(pictures / c.name);
      ASSERT_FALSE(answer.ok);
      EXPECT_NE(answer.error(), "already-generating");
      // Every failure names the file that was tried, in Chinese, before its reason.
      const std::string tried = "无法为“" + (pictures / c.name).string() + "”生成缩略图：";
      if (!c.error.empty()) {
        EXPECT_EQ(answer.error(), tried + c.error);
      } else {
        EXPECT_TRUE(answer.error().starts_with(tried + "图片无法解码")) << answer.error();
      }
    }
  }
  // Every call in this test failed, so anything found in the cache folder, finished or temporary,
  // was left by a failure.
  for (const auto& entry : fs::directory_iterator(state().dir))
    ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(ThumbnailTest, DecodeLimitIsCheckedFromTheHeader) {
  // 20000 × 20000 RGBA would need 1.6 GB; only a header exists, so nothing may have been decoded.
  test::write_png_header_only(pictures / "huge.png", 20000, 20000);
  auto answer = thumbnail(pictures / "huge.png");
  ASSERT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("20000×20000 像素需要超过 536870912 字节的内存上限"), std::string::npos)
      << answer.error();
  // At the limit exactly the same header is let through to the decoder, which then finds the data missing.
  test::write_png_header_only(pictures / "large.png", 16384, 8192);
  // 16384 × 8192 × 4 bytes = 536870912, exactly the limit, which is therefore still allowed. The
  // call must fail all the same, only not with the text about memory.
  auto large = thumbnail(pictures / "large.png");
  ASSERT_FALSE(large.ok);
  EXPECT_EQ(large.error().find("内存上限"), std::string::npos) << large.error();
}

TEST_F(ThumbnailTest, OneStemIsProducedByOneCallAtATime) {
  test::write_png(pictures / "c.png", Pixels::filled(20, 20, {5, 5, 5}));
  const std::string source = (pictures / "c.png").string();
  // Must be the stem the command itself works out, with time 0 and size 128, or the mark set below
  // would not stand in its way.
  const std::string stem = thumbnail_stem(source, 0, 128);
  ASSERT_TRUE(begin_generating(state(), stem));
  EXPECT_EQ(thumbnail(source).error(), "already-generating");
  // Without this release each later call for the stem would be refused.
  end_generating(state(), stem);
  // False shows that the refused call produced no file.
  EXPECT_EQ(thumbnail(source).value["cached"], false);
}

TEST_F(ThumbnailTest, ConcurrentRequestsForANewThumbnail) {
  // Large enough that the first call is still decoding when the second arrives.
  Pixels noise{2000, 1500, 3, 8, {}};
  noise.samples.resize(2000 * 1500 * 3);
  for (std::size_t i = 0; i < noise.samples.size(); ++i)
    noise.samples[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 24);
  test::write_png(pictures / "big.png", noise);
  // Leaving `size` out is accepted, just as a null is.
  const Json args = {{"source", (pictures / "big.png").string()}, {"modifiedMs", 7}};
  // Both calls are started before any answer is waited for, so that they overlap.
  const auto first = bridge.invoke_async("get_thumbnail", args);
  const auto second = bridge.invoke_async("get_thumbnail", args);
  ASSERT_TRUE(bridge.pump_until([&] { return bridge.answer_for(first) && bridge.answer_for(second); }));
  std::vector<std::string> outcomes;
  for (auto id : {first, second}) {
    auto answer = *bridge.answer_for(id);
    outcomes.push_back(answer.ok ? "cached=" + answer.value["cached"].dump() : answer.error());
  }
  // Which of the two wins is not fixed, so the outcomes are sorted before they are compared.
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"already-generating", "cached=false"}));
  // The refused caller can simply ask again: the file is there once the other call has answered.
  EXPECT_EQ(bridge.invoke("get_thumbnail", args).value["cached"], true);
}

TEST_F(ThumbnailTest, ArgumentsAreBoundByTheirTypes) {
  EXPECT_FALSE(bridge.invoke("get_thumbnail", {{"source", "x.png"}}).ok);
  EXPECT_FALSE(bridge.invoke("get_thumbnail", {{"source", "x.png"}, {"modifiedMs", 1.5}}).ok);
  EXPECT_FALSE(bridge.invoke("get_thumbnail", {{"source", "x.png"}, {"modifiedMs", 1}, {"size", -1}}).ok);
  // With types that fit, the call gets as far as the file, and the error is about the file and no
  // longer about an argument.
  auto missing =
      bridge.invoke("get_thumbnail", {{"source", "/nowhere/x.png"}, {"modifiedMs", 1}, {"size", nullptr}});
  EXPECT_EQ(missing.error(), "无法为“/nowhere/x.png”生成缩略图：没有那个文件或目录 (os error 2)");
}

}  // namespace
}  // namespace kelo::shell
