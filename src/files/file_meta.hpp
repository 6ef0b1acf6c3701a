#pragma once
// What the preview panel needs to know of one path, with the beginning of a small text file.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kelo::files {

inline constexpr std::uint64_t TEXT_SIZE_LIMIT = 524'288;
inline constexpr std::size_t TEXT_READ_CHUNK = 16'384;
inline constexpr std::size_t TEXT_READ_CAP = 409'600;
inline constexpr float REPLACEMENT_RATIO_LIMIT = 0.02f;

struct FileMeta {
  std::string path;
  std::string name;
  bool is_dir = false;
  bool is_file = false;
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;
  std::string kind;  // file_kind of the name; "special" for what is neither a folder nor a regular file
  std::optional<std::string> text;
  bool text_truncated = false;
};

// "text", "image", "audio", "video", "pdf" or "other", by the name's lower-cased extension.
std::string file_kind(std::string_view name);

struct DecodedText {
  std::string text;         // valid UTF-8
  std::size_t suspect = 0;  // U+FFFD and U+0000 characters in it
};
// UTF-8 with every ill-formed sequence (its maximal part) replaced by one U+FFFD.
DecodedText decode_lossy(std::string_view bytes);
// Text that would show mostly replacement characters or NULs (UTF-16 among them) is not taken for text.
bool looks_like_text(const DecodedText& decoded);

// The system's error text when the path cannot be looked up.
std::expected<FileMeta, std::string> read_file_meta(const std::string& path);
core::OrderedJson to_json(const FileMeta& meta);

}  // namespace kelo::files
