#pragma once
// Compact JSON written straight into a text, for answers too large to build as a JSON value first. It writes
// the bytes the compact writer of json.hpp writes for the same values, so that either can answer a command.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kelo::core {

// Quoted and escaped: `"`, `\` and the control characters, as the compact writer escapes them, and each byte
// that is not part of valid UTF-8 as its lone surrogate escape (see parse_json). Valid UTF-8 is written as
// it is.
void append_json_string(std::string& out, std::string_view bytes);
void append_json_number(std::string& out, std::uint64_t value);
void append_json_number(std::string& out, std::int64_t value);
inline void append_json_bool(std::string& out, bool value) {
  out.append(value ? "true" : "false");
}
// A value, written by the compact or the pretty writer of json.hpp onto the end of out.
void append_compact_json(std::string& out, const OrderedJson& value);
void append_compact_json(std::string& out, const Json& value);
void append_pretty_json(std::string& out, const OrderedJson& value);
void append_pretty_json(std::string& out, const Json& value);

}  // namespace kelo::core
