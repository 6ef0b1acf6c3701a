#pragma once
// The embedded front end (Brotli-compressed at build time, decompressed on first use) and the pieces of the
// asset protocol that serve local files to the pages.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelo::fw {

// One file of the front end's build output, as the generated table holds it.
struct EmbeddedFile {
  std::string_view path;  // URL path, e.g. "/index.html"
  const unsigned char* data;
  std::size_t size;           // compressed
  std::size_t original_size;  // after decompression
};

// Defined by the generated source of the front-end build.
std::span<const EmbeddedFile> embedded_files();

struct PageFile {
  std::string content_type;
  std::shared_ptr<const std::string> bytes;
};

// Looks a page file up by its URL path alone; a query is not part of path. Answers nothing for an unknown
// path, or for a table entry that does not decompress to its recorded size.
std::optional<PageFile> find_page_file(std::string_view path);

// A content type by the name's extension (case-insensitive); "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// One byte range of a file of a known size, both ends inclusive.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

enum class RangeKind { Whole, Partial, Unsatisfiable };

struct RangeRequest {
  RangeKind kind = RangeKind::Whole;
  ByteRange range;
};

// Reads a Range header against a file of size bytes. Only one "bytes=" range is honoured; several ranges or
// a header that does not parse serve the whole file, as a server may.
RangeRequest parse_range(std::string_view header, std::uint64_t size);

// The absolute path an asset URL names: the part after "/asset/", percent-decoded. Empty when it does not
// decode, holds a NUL, or is not absolute.
std::string asset_path_from_url_path(std::string_view url_path);

// Test pages: with the test hooks on and KELO_TEST_PAGES naming an absolute folder, "/__test__/REL" names the
// file REL inside that folder. Empty otherwise, and for a REL that is empty, percent-encoded, holds a NUL or
// has an empty, "." or ".." segment, so that nothing outside the folder can be named.
std::string test_page_path(std::string_view url_path);

}  // namespace kelo::fw
