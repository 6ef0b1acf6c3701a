#pragma once
// PNG files of the image cache, written in the picture's own colour type with fast compression and adaptive
// row filtering.
#include <expected>
#include <filesystem>
#include <string>

#include "shell/raster.hpp"

namespace kelo::shell {

std::expected<std::string, std::string> encode_png(const Raster& image);

// Writes through the sibling "png.tmp" and renames it onto path, so that a reader sees no file or a whole
// one.
std::expected<void, std::string> write_png_file(const Raster& image, const std::filesystem::path& path);

}  // namespace kelo::shell
