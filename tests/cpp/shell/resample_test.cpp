/*
 * Checks the arithmetic of scaling pictures on inputs small enough to work out by hand. The first
 * tests cover the fitted size and the area average on raw rasters, the later ones the square icons
 * made by resize_icon_image.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "shell/resample.hpp"
#include "shell/shell_icons.hpp"

namespace kelo::shell {
namespace {

TEST(Resample, FitKeepsTheAspectRatio) {
  struct Case {
    std::uint32_t w, h, size, fw, fh;
  };
  // The longer side becomes the requested size and the other is scaled and rounded: 3 × 128 / 5 =
  // 76.8 gives 77. For 3 × 1000 the width would be 0.384, and it is held at 1.
  for (const Case& c : std::vector<Case>{{64, 32, 128, 128, 64},
                                         {4000, 3000, 128, 128, 96},
                                         {3, 1000, 128, 1, 128},
                                         {5, 3, 128, 128, 77},
                                         {128, 128, 128, 128, 128}}) {
    const FitSize fit = fit_within(c.w, c.h, c.size);
    EXPECT_EQ(fit.width, c.fw) << c.w << "x" << c.h;
    EXPECT_EQ(fit.height, c.fh) << c.w << "x" << c.h;
  }
}

TEST(Resample, AreaAverageWeighsPartlyCoveredPixels) {
  // 3 → 2: each output pixel covers one and a half source pixels.
  Raster grey{3, 1, 1, 8, {0, 90, 180}};
  // The middle pixel is shared half and half: (0 + 45) / 1.5 = 30 and (45 + 180) / 1.5 = 150.
  EXPECT_EQ(area_average(grey, 2, 1).samples, (std::vector<std::uint8_t>{30, 150}));
  // 2 × 2 → 1 × 1 averages all four, in 16 bits too.
  Raster wide{2, 2, 1, 16, {}};
  const std::uint16_t values[] = {1000, 2000, 3000, 60001};
  wide.samples.resize(8);
  std::memcpy(wide.samples.data(), values, 8);
  Raster one = area_average(wide, 1, 1);
  std::uint16_t mean = 0;
  std::memcpy(&mean, one.samples.data(), 2);
  EXPECT_EQ(mean, 16500);  // 66001 / 4 = 16500.25
}

TEST(Resample, InvisibleColourDoesNotBleed) {
  Raster rgba{2, 1, 4, 8, {255, 0, 0, 255, 0, 255, 0, 0}};
  // Colour is weighted by alpha, so the transparent green adds nothing and red stays 255; a plain
  // average would give 128, 128, 0. Alpha itself is averaged: 127.5 rounds to 128.
  EXPECT_EQ(area_average(rgba, 1, 1).samples, (std::vector<std::uint8_t>{255, 0, 0, 128}));
}

TEST(IconResize, SizesAndPassThrough) {
  IconImage big{256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 200)};
  auto small = resize_icon_image(big, 64);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 64u);
  EXPECT_EQ(small->height, 64u);
  EXPECT_EQ(small->pixels[4 * (32 * 64 + 32)], 200);  // a flat image stays flat under Lanczos3

  IconImage exact{64, 64, std::vector<std::uint8_t>(64 * 64 * 4)};
  // A pattern that changes from byte to byte, so any filtering of an icon already at the right
  // size would show.
  for (std::size_t i = 0; i < exact.pixels.size(); ++i)
    exact.pixels[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(resize_icon_image(exact, 64)->pixels, exact.pixels);

  EXPECT_EQ(resize_icon_image(IconImage{0, 5, {}}, 64).error(), "系统图标为空");
}

TEST(IconResize, NonSquareIsCentredNotStretched) {
  IconImage wide{64, 32, std::vector<std::uint8_t>(64 * 32 * 4, 255)};
  auto square = resize_icon_image(wide, 32);
  ASSERT_TRUE(square);
  ASSERT_EQ(square->width, 32u);
  auto alpha = [&](int x, int y) { return square->pixels[4 * (y * 32 + x) + 3]; };
  // The picture shrinks to 32 × 16 and fills rows 8 to 23, so rows 1 and 30 are transparent and
  // row 16 is opaque.
  EXPECT_EQ(alpha(16, 1), 0);
  EXPECT_EQ(alpha(16, 30), 0);
  EXPECT_EQ(alpha(16, 16), 255);
}

}  // namespace
}  // namespace kelo::shell
