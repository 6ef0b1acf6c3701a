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
std::expected<Json, std::string> parse_json(std::string_view text);
std::expected<OrderedJson, std::string> parse_json_ordered(std::string_view text);

// The text with each \u escape of an unpaired UTF-16 surrogate (which JavaScript's JSON.stringify writes for
// a lone surrogate in a string) turned into \ufffd, so that the strict reader takes it; none when the text
// holds no such escape. Only escapes inside strings are looked at.
std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text);

// How deep the arrays and objects of a text nest (strings skipped); only a pre-check, not a validator.
int json_nesting_depth(std::string_view text);

// Two-space indentation, no trailing newline, only `"`, `\` and control characters escaped. Text that is not
// valid UTF-8 is written with U+FFFD in its place instead of failing.
std::string to_pretty_json(const Json& value);
std::string to_pretty_json(const OrderedJson& value);
std::string to_compact_json(const Json& value);
std::string to_compact_json(const OrderedJson& value);

}  // namespace kelo::core
