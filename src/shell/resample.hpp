#pragma once
// Separable resampling of a Raster to any size, keeping its colour type. Colour is weighted by alpha, so the
// colour of invisible pixels never bleeds into visible ones.
#include <cstdint>

#include "shell/raster.hpp"

namespace kelo::shell {

struct FitSize {
  std::uint32_t width;
  std::uint32_t height;
};

// Fits width × height into size × size keeping the aspect ratio; smaller pictures are enlarged.
FitSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t size);

// Area averaging for any factor: an output pixel is the mean of the source area it covers, partly covered
// source pixels weighted by the part covered.
Raster area_average(const Raster& src, std::uint32_t width, std::uint32_t height);

// Lanczos3 (three lobes, widened by the factor when shrinking), horizontal pass first.
Raster lanczos3(const Raster& src, std::uint32_t width, std::uint32_t height);

}  // namespace kelo::shell
