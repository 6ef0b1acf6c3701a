#pragma once
// Small pictures written for the tests, and a reader for the PNG files the cache produces.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelo::test {

// A picture in memory: interleaved samples, 8 or 16 bits (16-bit samples stored as uint16 values).
struct Pixels {
  int width = 0;
  int height = 0;
  int channels = 3;
  int depth = 8;
  std::vector<std::uint16_t> samples;

  static Pixels filled(int width, int height, std::vector<std::uint16_t> pixel, int depth = 8);
  std::vector<std::uint16_t> at(int x, int y) const;
};

// Written through the image library; frames are stacked top to bottom for an animated GIF.
void write_png(const std::filesystem::path& path, const Pixels& image);
void write_jpeg(const std::filesystem::path& path, const Pixels& image);
void write_webp(const std::filesystem::path& path, const Pixels& image);
void write_gif(const std::filesystem::path& path, const std::vector<Pixels>& frames);
// A 24-bit BMP written by hand (rows bottom-up, padded to four bytes).
void write_bmp(const std::filesystem::path& path, const Pixels& rgb);
// A PNG whose header claims width × height RGBA and whose image data is cut short.
void write_png_header_only(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// What a written PNG's header says and its pixels (decoded with the image library).
struct PngFile {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = -1;  // 0 grey, 2 RGB, 4 grey + alpha, 6 RGBA
  Pixels pixels;
};
PngFile read_png(const std::filesystem::path& path);

std::filesystem::path test_root();
// Empties the image cache, the trash and the given folders, so that tests sharing one process (and so one
// temporary home) start alike.
void start_clean(const std::vector<std::filesystem::path>& folders = {});

}  // namespace kelo::test
