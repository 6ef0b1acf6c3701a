#include "core/json.hpp"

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

}  // namespace

std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text) {
  // Most frames hold no \u escape at all (a command with 20,000 paths holds none): one search for the
  // escape instead of a walk through every string.
  if (text.find("\\u") == std::string_view::npos) return std::nullopt;
  std::optional<std::string> out;
  std::size_t copied = 0;  // text before this is in out already
  auto replace = [&](std::size_t at) {
    if (!out) out.emplace().reserve(text.size());
    out->append(text.substr(copied, at - copied)).append("\\ufffd");
    copied = at + 6;
  };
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
      replace(i);
    } else if (is_low_surrogate(*unit)) {
      replace(i);
    }
    i += 5;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

namespace {

template <typename J>
std::expected<J, std::string> parse_strict(std::string_view text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    return std::unexpected("invalid JSON: a byte-order mark is not allowed");
  }
  if (json_nesting_depth(text) > kMaxJsonDepth) {
    return std::unexpected("invalid JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  try {
    return J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("invalid JSON: ") + e.what());
  }
}

template <typename J>
std::string dump(const J& value, int indent) {
  return value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text) {
  return parse_strict<Json>(text);
}
std::expected<OrderedJson, std::string> parse_json_ordered(std::string_view text) {
  return parse_strict<OrderedJson>(text);
}

std::string to_pretty_json(const Json& value) {
  return dump(value, 2);
}
std::string to_pretty_json(const OrderedJson& value) {
  return dump(value, 2);
}
std::string to_compact_json(const Json& value) {
  return dump(value, -1);
}
std::string to_compact_json(const OrderedJson& value) {
  return dump(value, -1);
}

}  // namespace kelo::core
