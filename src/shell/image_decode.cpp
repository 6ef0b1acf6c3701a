/*
 * Turns a picture file into a Raster of interleaved 8-bit or 16-bit samples. decode_image opens
 * and checks the file, picks the format, and sends BMP to its own decoder and the rest through
 * libvips. A first load yields the header, from which the memory limit and the JPEG reduction are
 * decided; to_kept_colour_type then adds its conversions, and the pixels are asked for only at the
 * final write to memory. Both loads of a JPEG use the same descriptor, so their order matters.
 */
#include "shell/image_decode.hpp"

#include "core/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/glib_ptr.hpp"
#include "shell/resample.hpp"
#include "shell/vips_runtime.hpp"

namespace kelo::shell {

namespace {

enum class Format { Png, Jpeg, Gif, Webp, Bmp };

// Expects the extension without its dot. The unsigned char parameter keeps tolower defined for
// bytes above 127, which UTF-8 names contain.
std::optional<Format> format_for_extension(std::string ext) {
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "png") return Format::Png;
  if (ext == "jpg" || ext == "jpeg") return Format::Jpeg;
  if (ext == "gif") return Format::Gif;
  if (ext == "webp") return Format::Webp;
  if (ext == "bmp") return Format::Bmp;
  return std::nullopt;
}

using ImagePtr = core::GObjectPtr<VipsImage>;
using SourcePtr = core::GObjectPtr<VipsSource>;

// One load from the start of the file; the loader reads only the header until pixels are asked for.
std::expected<ImagePtr, std::string> load(const VipsCalls& vips, int fd, Format format, int jpeg_shrink) {
  // An earlier load leaves the descriptor's offset wherever it stopped reading; without the rewind
  // the second load of a JPEG would start in the middle of the file.
  if (::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(core::last_os_error_text());
  SourcePtr source(vips.source_new_from_descriptor(fd));
  if (!source) return std::unexpected(take_vips_error("无法读取文件"));
  VipsImage* raw = nullptr;
  int rc = -1;
  switch (format) {
    case Format::Png:
      // Failing on errors makes a damaged or cut-off file an error instead of a partly blank
      // picture. Sequential access suits a single pass from top to bottom, so the pixels of a
      // loaded image must be read only once.
      rc = vips.pngload_source(source.get(), &raw, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                               VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case Format::Jpeg:
      rc = vips.jpegload_source(source.get(), &raw, "shrink", jpeg_shrink, "fail_on", VIPS_FAIL_ON_ERROR,
                                "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case Format::Gif:  // the first frame only
      rc = vips.gifload_source(source.get(), &raw, "page", 0, "n", 1, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                               VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    case Format::Webp:
      rc = vips.webpload_source(source.get(), &raw, "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                VIPS_ACCESS_SEQUENTIAL, nullptr);
      break;
    // decode_image sends BMP elsewhere before calling load; were it to get here, rc would still be
    // -1 and the load would fail.
    case Format::Bmp:
      break;
  }
  if (rc != 0 || !raw) return std::unexpected(take_vips_error("图片无法解码"));
  return ImagePtr(raw);
}

// The power-of-two reduction a JPEG decoder may apply and still leave the area average two source pixels
// per output pixel.
int jpeg_shrink_for(std::uint32_t width, std::uint32_t height, std::uint32_t fit_size) {
  const FitSize fit = fit_within(width, height, fit_size);
  // The smaller ratio counts, so that neither side falls below twice the fit. For 4000×3000 and a
  // fit of 256×192 it is 15.625: a shrink of 8 would need 16, so 4 is chosen and the decoder
  // yields 1000×750.
  const double factor =
      std::min(static_cast<double>(width) / fit.width, static_cast<double>(height) / fit.height);
  for (int shrink : {8, 4, 2})
    if (2.0 * shrink <= factor) return shrink;
  return 1;
}

// Brings the decoded bands into one of the kept colour types: CMYK becomes RGB, other sample formats 8 bits.
std::expected<ImagePtr, std::string> to_kept_colour_type(const VipsCalls& vips, ImagePtr image) {
  // This has to come before the band count: four CMYK bands would pass that check and be taken for
  // RGBA.
  if (image->Type == VIPS_INTERPRETATION_CMYK) {
    VipsImage* rgb = nullptr;
    if (vips.colourspace(image.get(), &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0)
      return std::unexpected(take_vips_error("图片的颜色无法转换"));
    image.reset(rgb);
  }
  // A Raster has room for four channels at most, so only the first four bands are kept.
  if (image->Bands > 4) {
    VipsImage* four = nullptr;
    if (vips.extract_band(image.get(), &four, 0, "n", 4, nullptr) != 0)
      return std::unexpected(take_vips_error("图片的通道无法读取"));
    image.reset(four);
  }
  // 16-bit samples stay as they are; any other format is cast to 8 bits, which leaves just the two
  // depths a Raster can hold.
  if (image->BandFmt != VIPS_FORMAT_UCHAR && image->BandFmt != VIPS_FORMAT_USHORT) {
    VipsImage* cast = nullptr;
    if (vips.cast(image.get(), &cast, VIPS_FORMAT_UCHAR, nullptr) != 0)
      return std::unexpected(take_vips_error("图片的采样值无法转换"));
    image.reset(cast);
  }
  return image;
}

}  // namespace

std::string decode_limit_error(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                               std::uint64_t bytes_per_sample) {
  // Compared by division so that no product can wrap: pixels × per-pixel <= limit exactly when
  // pixels <= floor(limit / per-pixel).
  const std::uint64_t per_pixel = std::max<std::uint64_t>(1, channels * bytes_per_sample);
  const std::uint64_t max_pixels = kDecodeLimitBytes / per_pixel;
  // Height 0 is let through first to keep the division defined. For 8-bit RGB the limit of
  // 536870912 bytes allows 178956970 pixels, so at height 10000 a width of 17895 passes and 17896
  // fails.
  if (height == 0 || width <= max_pixels / height) return {};
  return "图片太大，无法解码：" + std::to_string(width) + "×" + std::to_string(height) + " 像素需要超过 " +
         std::to_string(kDecodeLimitBytes) + " 字节的内存上限";
}

std::expected<DecodedImage, std::string> decode_image(const std::filesystem::path& path,
                                                      std::uint32_t fit_size) {
  // O_NONBLOCK so that a FIFO or device behind a picture's name can never hold a worker on the open.
  core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return std::unexpected(core::last_os_error_text());
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(core::last_os_error_text());
  if (S_ISDIR(st.st_mode)) return std::unexpected(core::os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected("它不是普通文件");
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

  // The file is opened first, so that a missing file answers as missing whatever its name.
  const std::string ext = path.extension().string();
  // extension() includes the dot, and substr(1) on an empty string would throw, hence the test. A
  // file named just ".png" has no extension by the rules of std::filesystem.
  const auto format = format_for_extension(ext.empty() ? ext : ext.substr(1));
  if (!format) {
    if (ext.empty()) return std::unexpected("文件名没有扩展名，无法确定图片格式");
    return std::unexpected("不支持“" + ext.substr(1) + "”格式的图片");
  }

  // Taken before ensure_vips, so BMP pictures decode even when the image library cannot be loaded.
  if (*format == Format::Bmp) return decode_bmp(file.get());

  const VipsCalls* vips = ensure_vips();
  if (!vips) return std::unexpected(kNoImageLibrary);
  auto header = load(*vips, file.get(), *format, 1);
  if (!header) return std::unexpected(header.error());
  ImagePtr image = std::move(*header);
  // Read from the unreduced load, since a reduced JPEG reports its smaller size; callers need the
  // full one to work out the fit.
  const auto width = static_cast<std::uint32_t>(image->Xsize);
  const auto height = static_cast<std::uint32_t>(image->Ysize);
  // Must stand before the pixels are written to memory, where the large allocation happens. It
  // judges the full size, even for a JPEG that is about to be reduced.
  if (auto e = decode_limit_error(width, height, image->Bands, vips->format_sizeof(image->BandFmt));
      !e.empty())
    return std::unexpected(e);

  if (*format == Format::Jpeg) {
    if (int shrink = jpeg_shrink_for(width, height, fit_size); shrink > 1) {
      // The first image goes before the descriptor is rewound, so that two loaders never read
      // through it at once.
      image.reset();
      auto reduced = load(*vips, file.get(), *format, shrink);
      if (!reduced) return std::unexpected(reduced.error());
      image = std::move(*reduced);
    }
  }

  auto kept = to_kept_colour_type(*vips, std::move(image));
  if (!kept) return std::unexpected(kept.error());
  image = std::move(*kept);

  DecodedImage out{{}, width, height};
  // These are the sides after any reduction: a 4000×3000 JPEG loaded with shrink 4 has a raster of
  // 1000×750 while full_width and full_height stay 4000 and 3000.
  out.raster.width = static_cast<std::uint32_t>(image->Xsize);
  out.raster.height = static_cast<std::uint32_t>(image->Ysize);
  out.raster.channels = static_cast<std::uint8_t>(image->Bands);
  out.raster.depth = image->BandFmt == VIPS_FORMAT_USHORT ? 16 : 8;
  std::size_t size = 0;
  // The pixels are decoded here, so damage beyond the header shows up as a null result at this
  // point. The buffer belongs to GLib and is freed on every return.
  const core::CPtr<void, g_free> memory(vips->image_write_to_memory(image.get(), &size));
  if (!memory) return std::unexpected(take_vips_error("图片无法解码"));
  const auto* bytes = static_cast<const std::uint8_t*>(memory.get());
  out.raster.samples.assign(bytes, bytes + size);
  // Users of a Raster work out sample positions from its sides, channels and depth, so a buffer of
  // another length must not leave this function.
  if (out.raster.samples.size() != out.raster.byte_size())
    return std::unexpected("解码后的图片大小与预期不符");
  return out;
}

}  // namespace kelo::shell
