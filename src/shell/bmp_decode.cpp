// BMP decoding through stb_image, limited to its BMP reader so that no other format can slip in.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/errors.hpp"
#include "core/unique_fd.hpp"
#include "shell/image_decode.hpp"

namespace kelo::shell {

namespace {

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// The decoder's reason is a terse English word or two ("bad BMP"): the detail after ours.
std::string not_decoded() {
  return std::string("BMP 图片无法解码（") + stbi_failure_reason() + "）";
}

}  // namespace

std::expected<DecodedImage, std::string> decode_bmp(int fd) {
  char magic[2] = {};
  const ssize_t got = ::pread(fd, magic, sizeof magic, 0);
  if (got < 0) return std::unexpected(core::last_os_error_text());
  if (got != 2 || magic[0] != 'B' || magic[1] != 'M') return std::unexpected("文件内容不是 BMP 图片");

  core::UniqueFd own(::dup(fd));
  if (!own) return std::unexpected(core::last_os_error_text());
  std::unique_ptr<std::FILE, FileClose> file(::fdopen(own.get(), "rb"));
  if (!file) return std::unexpected(core::last_os_error_text());
  // From here the stream closes the descriptor.
  own.release();
  std::fseek(file.get(), 0, SEEK_SET);

  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_file(file.get(), &width, &height, &channels)) return std::unexpected(not_decoded());
  if (auto e = decode_limit_error(width, height, channels, 1); !e.empty()) return std::unexpected(e);

  std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_file(file.get(), &width, &height, &channels, 0));
  if (!pixels) return std::unexpected(not_decoded());

  DecodedImage out{{}, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  out.raster.width = out.full_width;
  out.raster.height = out.full_height;
  out.raster.channels = static_cast<std::uint8_t>(channels);
  out.raster.depth = 8;
  out.raster.samples.assign(pixels.get(), pixels.get() + out.raster.byte_size());
  return out;
}

}  // namespace kelo::shell
