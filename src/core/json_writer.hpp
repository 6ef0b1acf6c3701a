#pragma once
// Compact JSON written straight into a text, for answers too large to build as a JSON value first. It writes
// the bytes the compact writer of json.hpp writes for the same values, so that either can answer a command.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kelo::core {

// Quoted and escaped: `"`, `\` and the control characters, as the compact writer escapes them. Text that is
// not valid UTF-8 is mended as the compact writer mends it (callers pass names that were mended already).
void append_json_string(std::string& out, std::string_view utf8);
void append_json_number(std::string& out, std::uint64_t value);
void append_json_number(std::string& out, std::int64_t value);
inline void append_json_bool(std::string& out, bool value) {
  out.append(value ? "true" : "false");
}
// A value, written by the compact writer onto the end of out.
void append_compact_json(std::string& out, const OrderedJson& value);

}  // namespace kelo::core
