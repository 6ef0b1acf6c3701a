#include "core/json.hpp"

#include <vector>

#include "core/json_writer.hpp"
#include "core/text.hpp"

namespace kelo::core {

int json_nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

namespace {

// The value of the four hexadecimal digits after "\u" at text[at], when there are four.
std::optional<unsigned> escape_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

bool is_high_surrogate(unsigned u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(unsigned u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

enum class Escape {
  Nul,       // \u0000
  LoneByte,  // a lone \udc80..\udcff: one byte of a name that is not UTF-8
  Lone,      // any other unpaired surrogate
};

// Calls seen(at, unit, kind) for each escape of the text's strings that the reader must be told about, in
// order; pairs and every other escape are passed over.
template <typename Seen>
void walk_escapes(std::string_view text, Seen&& seen) {
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    const auto unit = escape_unit(text, i);
    if (!unit) {
      ++i;  // a short escape: its second character is never a quote that ends the string
      continue;
    }
    if (is_high_surrogate(*unit)) {
      if (const auto next = escape_unit(text, i + 6); next && is_low_surrogate(*next)) {
        i += 11;
        continue;
      }
      seen(i, *unit, Escape::Lone);
    } else if (is_low_surrogate(*unit)) {
      seen(i, *unit, *unit >= 0xDC80 && *unit <= 0xDCFF ? Escape::LoneByte : Escape::Lone);
    } else if (*unit == 0) {
      seen(i, *unit, Escape::Nul);
    }
    i += 5;
  }
}

// The strict reader refuses unpaired surrogates and bytes that are not UTF-8, so a byte escape crosses it as
// a NUL followed by U+0080..U+00FF, and a NUL of the text as two NULs; mend_strings turns them back. Every
// other unpaired surrogate (JSON.stringify writes one for half a pair pasted into a page) reads as U+FFFD.
struct Marked {
  std::string text;
  bool bytes = false;  // byte escapes were marked: the parsed strings need mending
};

std::optional<Marked> mark_lone_surrogates(std::string_view text) {
  // Most texts hold no \u escape at all (a command with 20,000 paths holds none): one search for the
  // escape instead of a walk through every string.
  if (text.find("\\u") == std::string_view::npos) return std::nullopt;
  bool lone = false;
  bool bytes = false;
  walk_escapes(text, [&](std::size_t, unsigned, Escape kind) {
    lone = lone || kind != Escape::Nul;
    bytes = bytes || kind == Escape::LoneByte;
  });
  if (!lone) return std::nullopt;
  Marked out{.text = {}, .bytes = bytes};
  out.text.reserve(text.size() + 16);
  std::size_t copied = 0;  // text before this is in out already
  walk_escapes(text, [&](std::size_t at, unsigned unit, Escape kind) {
    if (kind == Escape::Nul && !bytes) return;
    constexpr char kHex[] = "0123456789abcdef";
    out.text.append(text.substr(copied, at - copied));
    copied = at + 6;
    switch (kind) {
      case Escape::Nul:
        out.text.append("\\u0000\\u0000");
        break;
      case Escape::LoneByte:
        out.text.append("\\u0000\\u00").push_back(kHex[(unit >> 4) & 15]);
        out.text.push_back(kHex[unit & 15]);
        break;
      case Escape::Lone:
        out.text.append("\\ufffd");
        break;
    }
  });
  out.text.append(text.substr(copied));
  return out;
}

// A marked string as bytes. Byte escapes that would read together as a character (\udcc3\udca9 is "é",
// which the writer writes as itself) name no name that the writer wrote: all of that string's escapes read
// as U+FFFD instead, so that such a text can never stand for another file.
std::string mended(std::string_view marked) {
  std::string out;
  out.reserve(marked.size());
  std::vector<std::size_t> raw;  // where the escaped bytes landed in out
  for (std::size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] != '\0') {
      out.push_back(marked[i]);
    } else if (i + 1 < marked.size() && marked[i + 1] == '\0') {
      out.push_back('\0');
      ++i;
    } else if (i + 2 < marked.size()) {
      // U+0080..U+00FF in UTF-8: C2 or C3, then the low six bits.
      const auto lead = static_cast<unsigned char>(marked[i + 1]);
      const auto next = static_cast<unsigned char>(marked[i + 2]);
      raw.push_back(out.size());
      out.push_back(static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F)));
      i += 2;
    }
  }
  std::size_t r = 0;
  bool canonical = true;
  for (std::size_t at = 0; at < out.size() && canonical;) {
    const CodePoint cp = decode_at(out, at);
    const bool invalid = cp.value == 0xFFFD && cp.length == 1;
    const bool escaped = r < raw.size() && raw[r] == at;
    canonical = invalid == escaped;
    r += escaped ? 1 : 0;
    at += cp.length;
  }
  if (canonical) return out;
  std::string replaced;
  replaced.reserve(out.size() + 2 * raw.size());
  r = 0;
  for (std::size_t at = 0; at < out.size(); ++at) {
    if (r < raw.size() && raw[r] == at) {
      replaced.append("\xEF\xBF\xBD");
      ++r;
    } else {
      replaced.push_back(out[at]);
    }
  }
  return replaced;
}

template <typename J>
void mend_strings(J& value) {
  if (value.is_string()) {
    const auto& text = value.template get_ref<const typename J::string_t&>();
    if (text.find('\0') != std::string::npos) value = mended(text);
  } else if (value.is_array()) {
    for (auto& item : value)
      mend_strings(item);
  } else if (value.is_object()) {
    J object = J::object();
    for (auto& [key, item] : value.items()) {
      mend_strings(item);
      object[key.find('\0') == std::string::npos ? key : mended(key)] = std::move(item);
    }
    value = std::move(object);
  }
}

template <typename J>
std::expected<J, std::string> parse_strict(std::string_view text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    return std::unexpected("invalid JSON: a byte-order mark is not allowed");
  }
  if (json_nesting_depth(text) > kMaxJsonDepth) {
    return std::unexpected("invalid JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  const std::optional<Marked> marked = mark_lone_surrogates(text);
  if (marked) text = marked->text;
  try {
    J value =
        J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    if (marked && marked->bytes) mend_strings(value);
    return value;
  } catch (const std::exception& e) {
    return std::unexpected(std::string("invalid JSON: ") + e.what());
  }
}

}  // namespace

std::optional<std::string> strict_json_text(std::string_view text) {
  auto marked = mark_lone_surrogates(text);
  if (!marked) return std::nullopt;
  return std::move(marked->text);
}

std::expected<Json, std::string> parse_json(std::string_view text) {
  return parse_strict<Json>(text);
}
std::expected<OrderedJson, std::string> parse_json_ordered(std::string_view text) {
  return parse_strict<OrderedJson>(text);
}

std::string to_pretty_json(const Json& value) {
  std::string out;
  append_pretty_json(out, value);
  return out;
}
std::string to_pretty_json(const OrderedJson& value) {
  std::string out;
  append_pretty_json(out, value);
  return out;
}
std::string to_compact_json(const Json& value) {
  std::string out;
  append_compact_json(out, value);
  return out;
}
std::string to_compact_json(const OrderedJson& value) {
  std::string out;
  append_compact_json(out, value);
  return out;
}

}  // namespace kelo::core
