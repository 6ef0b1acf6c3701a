/*
 * Writes small pictures to disk for tests and reads PNG files back for comparison. The writers
 * based on libvips turn a Pixels value into a VipsImage, save it, and pass the result code with
 * the image to one helper that releases it and throws on failure. The BMP and the cut-short PNG
 * are instead put together byte by byte in a string. Reading back takes the header fields straight
 * from the file's bytes and the samples from libvips, so the stored format can be checked apart
 * from the decoded picture. Cleanup of the folders that tests share is here too.
 */
#include "shell/image_fixtures.hpp"

#include <vips/vips.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/paths.hpp"
#include "shell/vips_runtime.hpp"

namespace kelo::test {

namespace {

// The caller owns the returned image and must unreference it. samples has to hold width × height ×
// channels values.
VipsImage* to_vips(const Pixels& p) {
  shell::ensure_vips();
  // Samples are held as uint16 at either depth. For 16 bits their memory is copied as it is, in
  // native byte order; for 8 bits each value is narrowed to a byte, so it must lie in 0 to 255
  // (300 would become 44).
  const bool wide = p.depth == 16;
  std::vector<std::uint8_t> bytes;
  if (wide) {
    bytes.resize(p.samples.size() * 2);
    std::memcpy(bytes.data(), p.samples.data(), bytes.size());
  } else {
    bytes.assign(p.samples.begin(), p.samples.end());
  }
  // The copying constructor is needed because bytes is gone when this function returns.
  VipsImage* raw = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), p.width, p.height, p.channels,
                                                   wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
  VipsImage* typed = nullptr;
  const bool grey = p.channels <= 2;
  // One or two channels count as grey, without or with alpha, and more as RGB: four channels at
  // depth 16 give RGB16.
  const auto interpretation = wide ? (grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16)
                                   : (grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
  if (!raw || vips_copy(raw, &typed, "interpretation", interpretation, nullptr) != 0)
    throw std::runtime_error(shell::take_vips_error("fixture"));
  // typed keeps its own reference to raw, so ours can be dropped.
  g_object_unref(raw);
  return typed;
}

// The save has already run when this is called, as its result is an argument. Releasing the image
// before the throw frees it on both paths.
void check(int rc, VipsImage* image) {
  g_object_unref(image);
  if (rc != 0) throw std::runtime_error(shell::take_vips_error("fixture write failed"));
}

// The CRC that PNG chunks carry, worked out bit by bit: it starts with all ones and is inverted at
// the end. The inner mask is all ones when the lowest bit is set and zero otherwise, so the
// polynomial is applied only for a one bit shifted out.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// Writes only the lowest bytes of v, least significant first: 24 in two bytes becomes 18 00 in
// hex.
void put_le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

// The channel count follows from the pixel's length: a 2 × 2 picture of {255, 0, 0} has three
// channels and twelve samples.
Pixels Pixels::filled(int width, int height, std::vector<std::uint16_t> pixel, int depth) {
  Pixels p{width, height, static_cast<int>(pixel.size()), depth, {}};
  p.samples.reserve(static_cast<std::size_t>(width) * height * pixel.size());
  for (int i = 0; i < width * height; ++i)
    p.samples.insert(p.samples.end(), pixel.begin(), pixel.end());
  return p;
}

std::vector<std::uint16_t> Pixels::at(int x, int y) const {
  // With width 4 and three channels, the pixel at x 1, y 2 starts at (2 * 4 + 1) * 3 = 27.
  // Coordinates are not range-checked.
  auto first = samples.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * channels;
  return {first, first + channels};
}

void write_png(const std::filesystem::path& path, const Pixels& image) {
  VipsImage* v = to_vips(image);
  check(vips_pngsave(v, path.c_str(), "bitdepth", image.depth, nullptr), v);
}

void write_jpeg(const std::filesystem::path& path, const Pixels& image) {
  VipsImage* v = to_vips(image);
  // JPEG is lossy even at this quality, so decoded samples may differ slightly from the ones
  // written.
  check(vips_jpegsave(v, path.c_str(), "Q", 95, nullptr), v);
}

void write_webp(const std::filesystem::path& path, const Pixels& image) {
  VipsImage* v = to_vips(image);
  check(vips_webpsave(v, path.c_str(), "lossless", TRUE, nullptr), v);
}

void write_gif(const std::filesystem::path& path, const std::vector<Pixels>& frames) {
  // Needs at least one frame, and all frames must share the first one's width, channels and
  // height: only the heights are added up, and one page height serves them all. Three frames of
  // height 10 make a strip of 30 with page height 10.
  Pixels strip = frames.front();
  for (std::size_t i = 1; i < frames.size(); ++i) {
    strip.samples.insert(strip.samples.end(), frames[i].samples.begin(), frames[i].samples.end());
    strip.height += frames[i].height;
  }
  VipsImage* v = to_vips(strip);
  VipsImage* paged = nullptr;
  // Metadata is set on a copy, since libvips images may be shared and are not to be changed in
  // place.
  if (vips_copy(v, &paged, nullptr) != 0) throw std::runtime_error("fixture copy");
  g_object_unref(v);
  vips_image_set_int(paged, "page-height", frames.front().height);
  check(vips_gifsave(paged, path.c_str(), nullptr), paged);
}

void write_bmp(const std::filesystem::path& path, const Pixels& rgb) {
  // Rounds the row up to a multiple of four: at width 5, 15 bytes become 16, so one byte of
  // padding follows each row.
  const int stride = (rgb.width * 3 + 3) / 4 * 4;
  std::string data;
  data += "BM";
  // 54 is the 14-byte file header plus the 40-byte info header. A 5 × 2 picture gives 54 + 16 * 2
  // = 86 bytes.
  put_le(data, 54 + stride * rgb.height, 4);
  put_le(data, 0, 4);
  put_le(data, 54, 4);
  put_le(data, 40, 4);
  put_le(data, rgb.width, 4);
  // A positive height declares the rows as bottom-up, which the loop below has to match.
  put_le(data, rgb.height, 4);
  put_le(data, 1, 2);
  put_le(data, 24, 2);
  put_le(data, 0, 4);
  put_le(data, stride * rgb.height, 4);
  put_le(data, 2835, 4);
  put_le(data, 2835, 4);
  put_le(data, 0, 4);
  put_le(data, 0, 4);
  for (int y = rgb.height - 1; y >= 0; --y) {
    for (int x = 0; x < rgb.width; ++x) {
      auto px = rgb.at(x, y);
      // BMP stores blue first, so the channels are written in reverse.
      data.push_back(static_cast<char>(px[2]));
      data.push_back(static_cast<char>(px[1]));
      data.push_back(static_cast<char>(px[0]));
    }
    data.append(stride - rgb.width * 3, '\0');
  }
  write_bytes(path, data);
}

void write_png_header_only(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  // The chunk type is kept with the data because the CRC covers both, but not the length. The 13
  // written as length is four bytes each for width and height plus the five that follow.
  std::string ihdr = "IHDR";
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filter, no interlace
  put_be32(png, 13);
  png += ihdr;
  put_be32(png, crc32(ihdr));
  // A start of image data that stops short, and the end chunk, so that the header reads as complete.
  for (std::string chunk : {std::string("IDAT\x78\x9c\x63\x60", 8), std::string("IEND")}) {
    // The length leaves out the four type bytes: the IDAT string of 8 has 4 bytes of data, IEND
    // has none.
    put_be32(png, static_cast<std::uint32_t>(chunk.size() - 4));
    png += chunk;
    put_be32(png, crc32(chunk));
  }
  write_bytes(path, png);
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

PngFile read_png(const std::filesystem::path& path) {
  std::string bytes(64, '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened leaves no bytes and so ends in the same exception as one that is
  // too short. 33 is the signature of 8 plus the IHDR chunk of 4 + 4 + 13 + 4.
  bytes.resize(f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0);
  if (f) std::fclose(f);
  if (bytes.size() < 33 || bytes.compare(12, 4, "IHDR") != 0)
    throw std::runtime_error("not a PNG: " + path.string());
  PngFile out;
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  // The header data starts at 16, after the signature (8), the chunk length (4) and its type (4).
  out.width = be32(16);
  out.height = be32(20);
  out.bit_depth = static_cast<unsigned char>(bytes[24]);
  out.colour_type = static_cast<unsigned char>(bytes[25]);

  shell::ensure_vips();
  VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
  if (!image) throw std::runtime_error(shell::take_vips_error("read back"));
  std::size_t size = 0;
  void* memory = vips_image_write_to_memory(image, &size);
  out.pixels.width = image->Xsize;
  out.pixels.height = image->Ysize;
  out.pixels.channels = image->Bands;
  out.pixels.depth = image->BandFmt == VIPS_FORMAT_USHORT ? 16 : 8;
  if (out.pixels.depth == 16) {
    // size counts bytes, so there are half as many 16-bit samples.
    out.pixels.samples.resize(size / 2);
    std::memcpy(out.pixels.samples.data(), memory, size);
  } else {
    const auto* b = static_cast<const std::uint8_t*>(memory);
    out.pixels.samples.assign(b, b + size);
  }
  g_free(memory);
  g_object_unref(image);
  return out;
}

std::filesystem::path test_root() {
  const char* root = std::getenv("KELO_TEST_ROOT");
  return root ? root : "/tmp";
}

void start_clean(const std::vector<std::filesystem::path>& folders) {
  // remove_all treats a missing folder as nothing to do, so this also works before anything was
  // created.
  std::filesystem::remove_all(platform::thumbnail_cache_dir());
  std::filesystem::remove_all(platform::data_dir().parent_path() / "Trash");
  for (const auto& folder : folders)
    std::filesystem::remove_all(folder);
}

}  // namespace kelo::test
