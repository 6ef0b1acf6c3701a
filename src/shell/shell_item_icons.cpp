/*
 * Maps a virtual item's key to a theme icon name: the trash is asked for its state on each call,
 * the other keys come from a fixed table.
 */
#include "shell/shell_item_icons.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/trash_fill.hpp"

namespace kelo::shell {

namespace {

struct VirtualItem {
  std::string_view key;
  std::string_view icon;
};

constexpr std::array<VirtualItem, 4> kFixedIcons{{
    {"::computer", "computer"},
    {"::home", "user-home"},
    {"::network", "network-workgroup"},
    {"::settings", "preferences-system"},
}};

// The sizes are compared first because std::equal takes its length from a alone; unsigned char
// keeps bytes above 127 valid for std::tolower.
bool same_ascii_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::optional<std::string> shell_item_icon_name(std::string_view key) {
  if (same_ascii_ignoring_case(key, "::trash"))
    return platform::home_trash_has_items() ? "user-trash-full" : "user-trash";
  for (const auto& item : kFixedIcons) {
    if (same_ascii_ignoring_case(key, item.key)) return std::string(item.icon);
  }
  return std::nullopt;
}

}  // namespace kelo::shell
