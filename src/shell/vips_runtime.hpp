#pragma once
// The image library, loaded on first use, its process-wide set-up and its error texts.
//
// The program does not link the library: it and the thirty-odd libraries it pulls in would be loaded and
// bound before main on every start, though only pictures need them. The calls the program makes go through
// the table below, filled when the library is first asked for.
#include <vips/vips.h>

#include <string>

namespace kelo::shell {

struct VipsCalls {
  decltype(&::vips_source_new_from_descriptor) source_new_from_descriptor;
  decltype(&::vips_pngload_source) pngload_source;
  decltype(&::vips_jpegload_source) jpegload_source;
  decltype(&::vips_gifload_source) gifload_source;
  decltype(&::vips_webpload_source) webpload_source;
  decltype(&::vips_colourspace) colourspace;
  decltype(&::vips_extract_band) extract_band;
  decltype(&::vips_cast) cast;
  decltype(&::vips_format_sizeof) format_sizeof;
  decltype(&::vips_image_write_to_memory) image_write_to_memory;
  decltype(&::vips_image_new_from_memory) image_new_from_memory;
  decltype(&::vips_copy) copy;
  decltype(&::vips_pngsave_buffer) pngsave_buffer;
  decltype(&::vips_error_buffer_copy) error_buffer_copy;
};

// Loads and starts the library once; null when it cannot be loaded or started. Its operation cache stays
// off: a cached load would serve a file's old content after the file changed on disk.
const VipsCalls* ensure_vips();

// What failed, in our words, with the library's pending error message (trimmed) in brackets after it when it
// has one; clears that message.
std::string take_vips_error(const std::string& what);

// The answer of an image command when the library is missing.
inline constexpr const char* kNoImageLibrary = "图片库不可用";

}  // namespace kelo::shell
