#pragma once
// The text rules every subsystem shares, so that a name trims, decodes and folds one way wherever it is
// compared: as a sort key, a search query, an extension or a desktop icon key.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelo::core {

struct CodePoint {
  char32_t value;
  std::size_t length;  // in bytes, at least 1
};

// The character that starts at text[at] (at < text.size()). A byte that does not start a whole, valid
// sequence reads as U+FFFD of length 1, so that a walk over any bytes always moves on.
CodePoint decode_at(std::string_view text, std::size_t at);

// The Unicode White_Space property (U+200B ZERO WIDTH SPACE is not white space).
bool is_white_space(char32_t c);

// text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// A file name as a user reads it in a row: characters that draw nothing (Default_Ignorable_Code_Point,
// U+200B and U+FEFF among them) dropped wherever they stand; blanks (White_Space, space, line and paragraph
// separators, the other format characters, U+2800 and the Hangul fillers U+115F, U+1160, U+3164, U+FFA0)
// read as " "; characters that look like a full stop or a small dot (U+2024, U+FF0E, U+FE52, U+3002,
// U+00B7, U+2E33, U+0701 and the others listed in text.cpp) read as "." (U+2025 and U+2026 as two and
// three); then, at the end, blanks, dots, control characters and bytes that are not UTF-8 removed.
// "photo.jpg\u00A0", "photo.jpg.", "photo.jp\u200Bg" and "photo\u2024jpg\u2800" all read "photo.jpg".
// Bytes that are not UTF-8 elsewhere are kept as they are.
std::string name_as_read(std::string_view name);

// text without ASCII blanks (space, \t, \n, \v, \f, \r) at either end.
std::string_view trim_ascii_space(std::string_view text);

// The full lower-case mapping of the root locale, whatever the process locale says: unlike tolower it maps
// every script and may change the length ("İ" becomes "i" with a combining dot, a final "Σ" becomes "ς").
// A byte that is not part of valid UTF-8 (of a name that is not UTF-8) is kept as it is. ASCII text takes a
// fast path with the same result.
std::string lower_full(std::string_view text);

// A-Z mapped to a-z, every other byte kept.
std::string ascii_lower(std::string_view text);
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace kelo::core
