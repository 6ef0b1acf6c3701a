#pragma once
// Decoding a picture for a thumbnail. The format is chosen by the file's extension alone (png, jpg/jpeg,
// gif — its first frame —, webp, bmp; any letter case), never by what the file holds.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "shell/raster.hpp"

namespace kelo::shell {

// Decoding may need at most this much memory for the full picture; a larger one fails before allocating.
inline constexpr std::uint64_t kDecodeLimitBytes = 0x20000000;

struct DecodedImage {
  Raster raster;             // possibly already reduced while decoding (see decode_image)
  std::uint32_t full_width;  // the picture's own size
  std::uint32_t full_height;
};

// Decodes the picture at path. fit_size is the square the caller will fit it into: a JPEG much larger than
// that is reduced while decoding by a power of two that leaves at least twice the fit's pixels.
std::expected<DecodedImage, std::string> decode_image(const std::filesystem::path& path,
                                                      std::uint32_t fit_size);

// The limit check on a header: "" when the picture may be decoded, else the failure text.
std::string decode_limit_error(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                               std::uint64_t bytes_per_sample);

// BMP through its own decoder (the image library reads BMP only through an external program).
std::expected<DecodedImage, std::string> decode_bmp(int fd);

}  // namespace kelo::shell
