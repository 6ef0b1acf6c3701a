/*
 * Answers two separate questions by comparing strings: whether a page may speak for a label, and
 * whether a window with that label may run an operation. The first checks the whole board id, the
 * second only the prefix and then one fixed list shared by every covered window. No function keeps
 * state between calls apart from that list, which is built on first use and then only read.
 */
#include "framework/acl.hpp"

#include <algorithm>

namespace kelo::fw::acl {

namespace {

constexpr std::string_view kBoardPrefix = "board-";

bool board_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool is_valid_board_id(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), board_id_char);
}

// The length limit applies to the part after the prefix, so a board label can reach 70 characters.
bool is_page_label(std::string_view label) {
  if (label == "main" || label == "desktop") return true;
  return label.starts_with(kBoardPrefix) && is_valid_board_id(label.substr(kBoardPrefix.size()));
}

// Looser than is_page_label: "board-" alone or "board-a b" passes here and fails there, so true
// does not prove a well-formed label.
bool label_has_grants(std::string_view label) {
  return label == "main" || label == "desktop" || label.starts_with(kBoardPrefix);
}

const std::vector<std::string_view>& granted_operations() {
  static const std::vector<std::string_view> ops = {
      "window.close",
      "window.hide",
      "window.minimize",
      "window.start_dragging",
      "window.start_resize_dragging",
      "window.toggle_maximize",
      "window.is_maximized",
      "event.listen",
      "event.unlisten",
      "app.version",
      "updater.check",
      "updater.download_and_install",
  };
  return ops;
}

// The match is exact and case-sensitive; an operation missing from the list is refused for "main"
// too.
bool allowed(std::string_view label, std::string_view op) {
  if (!label_has_grants(label)) return false;
  const auto& ops = granted_operations();
  return std::find(ops.begin(), ops.end(), op) != ops.end();
}

std::string denied_text(std::string_view op, std::string_view label) {
  return std::string(op) + " not allowed on window \"" + std::string(label) +
         "\": no permission of the window's capability grants it";
}

}  // namespace kelo::fw::acl
