#pragma once
// A decoded picture in its own colour type: 1 to 4 channels (grey, grey + alpha, RGB, RGBA) of 8 or 16 bits.
// Samples are interleaved, rows top to bottom, no padding; 16-bit samples in native byte order.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelo::shell {

struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 4;
  std::uint8_t depth = 8;  // bits per sample: 8 or 16
  std::vector<std::uint8_t> samples;

  bool has_alpha() const { return channels == 2 || channels == 4; }
  std::size_t byte_size() const { return std::size_t{width} * height * channels * (depth / 8); }
};

}  // namespace kelo::shell
