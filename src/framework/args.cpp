/*
 * Turns JSON values into typed arguments and words the errors when they don't fit. Args looks a
 * key up with find, hands the value to the convert_arg overload for the wanted type, and wraps a
 * returned mismatch text in fail, which adds the key and the command. The converters know neither
 * key nor command, so they also serve for elements inside arrays. A returned text means failure,
 * and nullopt means out was set.
 */
#include "framework/args.hpp"

#include <limits>

namespace kelo::fw {

std::string describe_json_value(const core::Json& v) {
  switch (v.type()) {
    case core::Json::value_t::null:
      return "null";
    case core::Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case core::Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case core::Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case core::Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case core::Json::value_t::string:
      return "string " + core::to_compact_json(v);
    case core::Json::value_t::array:
      return "sequence";
    case core::Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// For a value of the wrong JSON kind; invalid_value is for the right kind outside the range. For a
// u32, "5" as a string is an invalid type, while -1 gives "invalid value: integer `-1`, expected
// u32".
std::string invalid_type(const core::Json& v, std::string_view expected) {
  return "invalid type: " + describe_json_value(v) + ", expected " + std::string(expected);
}

std::string invalid_value(const core::Json& v, std::string_view expected) {
  return "invalid value: " + describe_json_value(v) + ", expected " + std::string(expected);
}

std::optional<std::string> convert_arg(const core::Json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}

std::optional<std::string> convert_arg(const core::Json& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return std::nullopt;
}

namespace {

// Integers only by the reader's tag: 10.5, 1e3 and 10.0 are floating point and never integers.
template <typename T>
std::optional<std::string> convert_integer(const core::Json& v, T& out, std::string_view name) {
  // Tested first because is_number_integer() is also true for unsigned values; a large one read as
  // int64 would turn negative.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // For i32 the limit is 2147483647, so 3000000000 is refused here instead of wrapping in the
    // cast.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return invalid_value(v, name);
    out = static_cast<T>(u);
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      // Must come before the cast below, which would turn a negative number into a huge unsigned
      // one and blur the range check.
      if (i < 0) return invalid_value(v, name);
      if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return invalid_value(v, name);
      }
    } else {
      if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          i > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return invalid_value(v, name);
      }
    }
    out = static_cast<T>(i);
    return std::nullopt;
  }
  return invalid_type(v, name);
}

}  // namespace

std::optional<std::string> convert_arg(const core::Json& v, std::int32_t& out) {
  return convert_integer(v, out, "i32");
}
std::optional<std::string> convert_arg(const core::Json& v, std::uint32_t& out) {
  return convert_integer(v, out, "u32");
}
std::optional<std::string> convert_arg(const core::Json& v, std::int64_t& out) {
  return convert_integer(v, out, "i64");
}
std::optional<std::string> convert_arg(const core::Json& v, std::uint64_t& out) {
  return convert_integer(v, out, "u64");
}

// Whole numbers are accepted too: 10 becomes 10.0, and integers beyond 2^53 may lose their last
// digits.
std::optional<std::string> convert_arg(const core::Json& v, double& out) {
  if (!v.is_number()) return invalid_type(v, "f64");
  out = v.get<double>();
  return std::nullopt;
}

// Stops at the first item that is not a string and leaves the earlier ones in out, so a caller has
// to test for failure before using the list.
std::optional<std::string> convert_arg(const core::Json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_string()) return invalid_type(item, "a string");
    out.push_back(item.get<std::string>());
  }
  return std::nullopt;
}

// Accepts any value. Through req a JSON null arrives here as null, while opt has already turned it
// into nothing.
std::optional<std::string> convert_arg(const core::Json& v, core::Json& out) {
  out = v;
  return std::nullopt;
}

// A null result means failure only if failed_ is set, since an absent optional key also gives
// null. The pointer refers into the invocation's own args and is valid only while those stay
// unchanged.
const core::Json* Args::find(std::string_view key, bool required) {
  // Refused even for optional keys: a bytes payload has no named members to look in.
  if (inv_.bytes_payload) {
    fail(key, "command " + inv_.command + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
    return nullptr;
  }
  // Arguments that are not an object count as having no keys, so a required one is reported as
  // missing.
  if (inv_.args.is_object()) {
    auto it = inv_.args.find(key);
    if (it != inv_.args.end()) return &*it;
  }
  if (required) fail(key, "command " + inv_.command + " missing required key " + std::string(key));
  return nullptr;
}

// Overwrites any earlier text; the first error survives because req and opt return before reaching
// this once failed_ is set.
void Args::fail(std::string_view key, const std::string& detail) {
  failed_ = true;
  error_ = "invalid args `" + std::string(key) + "` for command `" + inv_.command + "`: " + detail;
}

}  // namespace kelo::fw
