/*
 * Appends JSON to a caller's string, either piece by piece or as a whole value. A whole value
 * first goes through nlohmann's serializer in strict mode, which throws on a string that is not
 * UTF-8. The partial output is then cut off and a recursive writer starts the value again, passing
 * its strings and keys through append_json_string, which can express such bytes. The compact and
 * pretty forms share this path and differ only in the indent, where a negative one means no line
 * breaks.
 */
#include "core/json_writer.hpp"

#include <array>
#include <charconv>

#include "core/text.hpp"
#include "core/utf8.hpp"

namespace kelo::core {

namespace {

// 1 where the byte needs an escape: the control characters, the quote and the backslash.
constexpr auto kEscaped = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c)
    table[static_cast<std::size_t>(c)] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

// Copies unescaped stretches in one append each and breaks them only at a byte that kEscaped
// marks. Bytes from 0x80 up pass through unchanged, so the caller must have dealt with invalid
// UTF-8 already.
void append_escaped(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, since a plain char may be negative for bytes from 0x80 up and would index outside
    // the table.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!kEscaped[byte]) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (byte) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

void append_json_string(std::string& out, std::string_view bytes) {
  out.push_back('"');
  // The glib check refuses a NUL byte, which the walk below escapes like any control character.
  if (bytes.find('\0') == std::string_view::npos && is_valid_utf8(bytes)) {
    append_escaped(out, bytes);
  } else {
    constexpr char kHex[] = "0123456789abcdef";
    std::size_t run = 0;  // start of the valid text not written yet
    for (std::size_t at = 0; at < bytes.size();) {
      const CodePoint cp = decode_at(bytes, at);
      // The length tells a bad byte from a real U+FFFD in the text, which takes three bytes in
      // UTF-8 and is kept as it is.
      if (cp.value == 0xFFFD && cp.length == 1) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        append_escaped(out, bytes.substr(run, at - run));
        const char escape[] = {'\\', 'u', 'd', 'c', kHex[byte >> 4], kHex[byte & 15]};
        out.append(escape, sizeof escape);
        run = at + 1;
      }
      at += cp.length;
    }
    append_escaped(out, bytes.substr(run));
  }
  out.push_back('"');
}

void append_json_number(std::string& out, std::uint64_t value) {
  // The longest value has 20 characters, as has the lowest signed one with its minus sign, so
  // to_chars cannot run out of room. It writes no terminator; end marks where the digits stop.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_json_number(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

namespace {

// The writer for values that hold bytes which are not UTF-8, which nlohmann's own writer can only replace:
// the same text as that writer gives, strings written by append_json_string.
template <typename J>
void write_value(std::string& out, const J& value, int indent, int level) {
  // Called only when indent is not negative, because a negative one would turn into a huge count
  // of spaces.
  const auto line = [&](int depth) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * depth), ' ');
  };
  if (value.is_string()) {
    append_json_string(out, value.template get_ref<const typename J::string_t&>());
  } else if (value.is_object()) {
    // Returning early keeps an empty object as {} in the pretty form too, with no line break
    // between the braces.
    if (value.empty()) {
      out.append("{}");
      return;
    }
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) out.push_back(',');
      first = false;
      if (indent >= 0) line(level + 1);
      append_json_string(out, key);
      out.append(indent >= 0 ? ": " : ":");
      write_value(out, item, indent, level + 1);
    }
    if (indent >= 0) line(level);
    out.push_back('}');
  } else if (value.is_array()) {
    if (value.empty()) {
      out.append("[]");
      return;
    }
    out.push_back('[');
    bool first = true;
    for (const auto& item : value) {
      if (!first) out.push_back(',');
      first = false;
      if (indent >= 0) line(level + 1);
      write_value(out, item, indent, level + 1);
    }
    if (indent >= 0) line(level);
    out.push_back(']');
  } else {
    // Numbers, booleans and null hold no text that could be invalid, so nlohmann's serializer
    // formats them and they look the same in both writers.
    nlohmann::detail::serializer<J> scalar(nlohmann::detail::output_adapter<char>(out), ' ',
                                           nlohmann::json::error_handler_t::strict);
    scalar.dump(value, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
  }
}

template <typename J>
void append_json(std::string& out, const J& value, int indent) {
  // nlohmann's writer is the quick one, and nearly every value is UTF-8 throughout.
  const std::size_t start = out.size();
  try {
    nlohmann::detail::serializer<J> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                           nlohmann::json::error_handler_t::strict);
    writer.dump(value, /*pretty_print=*/indent >= 0, /*ensure_ascii=*/false,
                /*indent_step=*/static_cast<unsigned>(indent >= 0 ? indent : 0));
    return;
  } catch (const nlohmann::json::type_error&) {
    // Drops what the serializer had already written for this value but keeps the text that out
    // held before the call.
    out.resize(start);
  }
  write_value(out, value, indent, 0);
}

}  // namespace

void append_compact_json(std::string& out, const OrderedJson& value) {
  append_json(out, value, -1);
}
void append_compact_json(std::string& out, const Json& value) {
  append_json(out, value, -1);
}
void append_pretty_json(std::string& out, const OrderedJson& value) {
  append_json(out, value, 2);
}
void append_pretty_json(std::string& out, const Json& value) {
  append_json(out, value, 2);
}

}  // namespace kelo::core
