/*
 * Turns request paths and Range headers into what the asset protocol needs to answer: bytes, a
 * content type, a byte span or a path on disk. Embedded pages are unpacked on first request into a
 * process-wide cache guarded by its mutex, and later answers share those bytes. The path and range
 * functions are pure text work and never open a file. A refusal is an empty result, or for a range
 * the default Whole kind, so callers must test for it.
 */
#include "framework/assets.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>

#include <brotli/decode.h>
#include <glib.h>

#include "core/glib_ptr.hpp"
#include "core/test_hooks.hpp"
#include "framework/process_wide.hpp"

namespace kelo::fw {

namespace {

// Works on the last path segment only: "/a.b/c" has its dot before the slash and gives "", while
// "/x/Photo.JPG" gives "jpg". The ASCII lowering does not depend on the locale.
std::string lower_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return ext;
}

std::shared_ptr<const std::string> decompress(const EmbeddedFile& file) {
  auto out = std::make_shared<std::string>(file.original_size, '\0');
  // Goes in as the room available and comes back as the bytes produced, so a stream that ends
  // short of the recorded size is caught below.
  std::size_t decoded = file.original_size;
  const auto result =
      BrotliDecoderDecompress(file.size, file.data, &decoded, reinterpret_cast<std::uint8_t*>(out->data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.original_size) return nullptr;
  return out;
}

// Accepts digits only and needs the whole text consumed, so "12x", "-1" and a number beyond 64
// bits all fail.
bool parse_u64(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  static const std::map<std::string, std::string_view, std::less<>> types = {
      {"html", "text/html"},       {"htm", "text/html"},       {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},        {"json", "application/json"},
      {"txt", "text/plain"},       {"md", "text/plain"},       {"log", "text/plain"},
      {"xml", "application/xml"},  {"svg", "image/svg+xml"},   {"png", "image/png"},
      {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},     {"gif", "image/gif"},
      {"webp", "image/webp"},      {"bmp", "image/bmp"},       {"ico", "image/x-icon"},
      {"avif", "image/avif"},      {"tif", "image/tiff"},      {"tiff", "image/tiff"},
      {"mp4", "video/mp4"},        {"m4v", "video/mp4"},       {"webm", "video/webm"},
      {"mkv", "video/x-matroska"}, {"mov", "video/quicktime"}, {"ogv", "video/ogg"},
      {"mp3", "audio/mpeg"},       {"m4a", "audio/mp4"},       {"aac", "audio/aac"},
      {"wav", "audio/wav"},        {"flac", "audio/flac"},     {"ogg", "audio/ogg"},
      {"opus", "audio/ogg"},       {"pdf", "application/pdf"}, {"wasm", "application/wasm"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},    {"ttf", "font/ttf"},
      {"otf", "font/otf"},
  };
  // The returned view points at a string literal, so it stays valid after the temporary extension
  // string is gone.
  auto it = types.find(lower_extension(path));
  return it == types.end() ? std::string_view("application/octet-stream") : it->second;
}

std::optional<PageFile> find_page_file(std::string_view path) {
  for (const auto& file : embedded_files()) {
    if (file.path != path) continue;
    PageFileCache& cache = page_file_cache();
    // Held across the decompression too, so simultaneous first requests for a page unpack it once.
    // A failed unpacking is not cached and is tried again on the next request.
    std::lock_guard lock(cache.mutex);
    auto it = cache.files.find(path);
    if (it == cache.files.end()) {
      auto bytes = decompress(file);
      if (!bytes) return std::nullopt;
      it = cache.files.emplace(std::string(path), std::move(bytes)).first;
    }
    return PageFile{std::string(content_type_for(path)), it->second};
  }
  return std::nullopt;
}

// With size 1000, "bytes=-200" gives 800 to 999, "bytes=900-5000" is cut to 900 to 999, and
// "bytes=1000-" is unsatisfiable. A last before the first, as in "bytes=5-2", counts as unparsable
// and yields Whole.
RangeRequest parse_range(std::string_view header, std::uint64_t size) {
  header = trim(header);
  if (!header.starts_with("bytes=")) return {};
  const std::string_view range_text = trim(header.substr(6));
  if (range_text.find(',') != std::string_view::npos) return {};
  const auto dash = range_text.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view first_text = trim(range_text.substr(0, dash));
  const std::string_view last_text = trim(range_text.substr(dash + 1));
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (first_text.empty()) {
    // A suffix: the last N bytes.
    if (!parse_u64(last_text, last)) return {};
    if (last == 0 || size == 0) return {RangeKind::Unsatisfiable, {}};
    const std::uint64_t n = std::min(last, size);
    return {RangeKind::Partial, {size - n, size - 1}};
  }
  if (!parse_u64(first_text, first)) return {};
  if (last_text.empty()) {
    // The guard keeps size - 1 from wrapping for an empty file; the first >= size test below then
    // refuses any start.
    last = size == 0 ? 0 : size - 1;
  } else {
    if (!parse_u64(last_text, last) || last < first) return {};
    last = std::min(last, size == 0 ? 0 : size - 1);
  }
  if (first >= size) return {RangeKind::Unsatisfiable, {}};
  return {RangeKind::Partial, {first, last}};
}

// The prefix is cut before decoding, so the encoded path must bring its own slash:
// "/asset/%2Fhome%2Fa.png" gives "/home/a.png", but "/asset/home/a.png" gives "".
std::string asset_path_from_url_path(std::string_view url_path) {
  constexpr std::string_view prefix = "/asset/";
  if (!url_path.starts_with(prefix)) return {};
  const std::string encoded(url_path.substr(prefix.size()));
  const core::GCharPtr decoded(g_uri_unescape_string(encoded.c_str(), nullptr));
  if (!decoded) return {};
  std::string path(decoded.get());
  if (!path.starts_with('/')) return {};
  return path;
}

std::string test_page_path(std::string_view url_path) {
  constexpr std::string_view prefix = "/__test__/";
  if (!core::test_hooks_enabled() || !url_path.starts_with(prefix)) return {};
  const char* folder = std::getenv("KELO_TEST_PAGES");
  if (!folder || folder[0] != '/') return {};
  const std::string_view rel = url_path.substr(prefix.size());
  // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
  // Refusing "%" means the segment check below sees the name in its final form.
  if (rel.empty() || rel.find_first_of(std::string_view("%\0", 2)) != std::string_view::npos) return {};
  std::size_t start = 0;
  // Using <= lets the loop see the empty segment after a trailing slash: for "a/" start reaches 2,
  // equal to the size, and the path is refused.
  while (start <= rel.size()) {
    const std::size_t end = std::min(rel.find('/', start), rel.size());
    const std::string_view segment = rel.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return {};
    start = end + 1;
  }
  std::string path(folder);
  if (!path.ends_with('/')) path.push_back('/');
  path.append(rel);
  return path;
}

}  // namespace kelo::fw
