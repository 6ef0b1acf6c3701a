/*
 * Encodes a Raster as PNG in memory through libvips and stores the result as a cache file.
 * write_png_file touches the disk only once encode_png has delivered the whole picture, so a
 * failed encoding leaves path as it was.
 */
#include "shell/png_write.hpp"

#include <vips/vips.h>

#include "core/atomic_write.hpp"
#include "core/glib_ptr.hpp"
#include "shell/vips_runtime.hpp"

namespace kelo::shell {

namespace {

using ImagePtr = core::GObjectPtr<VipsImage>;

// One or two channels are grey, three or four RGB. Alpha needs no value of its own here, since
// libvips treats the extra band as alpha.
VipsInterpretation interpretation_of(const Raster& image) {
  const bool grey = image.channels <= 2;
  if (image.depth == 16) return grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
  return grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
}

}  // namespace

std::expected<std::string, std::string> encode_png(const Raster& image) {
  const VipsCalls* vips = ensure_vips();
  if (!vips) return std::unexpected(kNoImageLibrary);
  // libvips is about to read the samples by the stated sides and format, so a raster whose length
  // disagrees is refused first.
  if (image.samples.size() != image.byte_size() || image.channels < 1 || image.channels > 4)
    return std::unexpected("要写入的图片数据不完整");
  // This wraps the samples without copying them, so image must stay alive and unchanged until the
  // save below is done.
  ImagePtr wrapped(vips->image_new_from_memory(image.samples.data(), image.samples.size(),
                                               static_cast<int>(image.width), static_cast<int>(image.height),
                                               image.channels,
                                               image.depth == 16 ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR));
  if (!wrapped) return std::unexpected(take_vips_error("图片无法编码为 PNG"));
  VipsImage* typed = nullptr;
  if (vips->copy(wrapped.get(), &typed, "interpretation", interpretation_of(image), nullptr) != 0)
    return std::unexpected(take_vips_error("图片无法编码为 PNG"));
  ImagePtr typed_ptr(typed);

  void* raw_buffer = nullptr;
  std::size_t length = 0;
  const int failed =
      vips->pngsave_buffer(typed_ptr.get(), &raw_buffer, &length, "compression", 1, "filter",
                           VIPS_FOREIGN_PNG_FILTER_ALL, "bitdepth", static_cast<int>(image.depth), nullptr);
  // Takes ownership before the result is checked, so the buffer is freed on failure as well.
  const core::CPtr<void, g_free> buffer(raw_buffer);
  if (failed != 0) return std::unexpected(take_vips_error("图片无法编码为 PNG"));
  return std::string(static_cast<const char*>(buffer.get()), length);
}

std::expected<void, std::string> write_png_file(const Raster& image, const std::filesystem::path& path) {
  auto bytes = encode_png(image);
  if (!bytes) return std::unexpected(bytes.error());
  auto written = core::atomic_write(path, *bytes, "png.tmp");
  if (!written) return std::unexpected(written.error().text());
  return {};
}

}  // namespace kelo::shell
