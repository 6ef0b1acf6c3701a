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
