#pragma once
// JSON reading and writing shared by every document and answer.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelo::core {

using Json = nlohmann::json;                 // generic documents: keys in ascending byte order
using OrderedJson = nlohmann::ordered_json;  // result records: keys in the order they were set

inline constexpr int kMaxJsonDepth = 512;

// Strict RFC 8259 text: white space around one value and nothing else. A byte-order mark is not JSON text,
// and nesting deeper than kMaxJsonDepth is refused before the parser can recurse into it.
//
// Linux names are bytes, and strings here are bytes too: the writers below put each byte that is not part
// of valid UTF-8 as the escape of a lone surrogate, \udc80 to \udcff (the byte plus 0xDC00), and the
// readers turn such an escape back into its byte, so a name travels to a page and back unchanged. Every
// other unpaired surrogate (JSON.stringify writes one for half a pair pasted into a page) reads as U+FFFD.
std::expected<Json, std::string> parse_json(std::string_view text);
std::expected<OrderedJson, std::string> parse_json_ordered(std::string_view text);
// The text as the strict reader is handed it, when that differs from the text, for readers that walk a
// text's events themselves: the escapes above become ones that the reader takes (a byte escape as a NUL and
// U+0080..U+00FF, a NUL as two NULs).
std::optional<std::string> strict_json_text(std::string_view text);

// How deep the arrays and objects of a text nest (strings skipped); only a pre-check, not a validator.
int json_nesting_depth(std::string_view text);

// Two-space indentation, no trailing newline, only `"`, `\` and control characters escaped, and the bytes
// of a string that are not UTF-8 as their lone surrogate escapes.
std::string to_pretty_json(const Json& value);
std::string to_pretty_json(const OrderedJson& value);
std::string to_compact_json(const Json& value);
std::string to_compact_json(const OrderedJson& value);

}  // namespace kelo::core
