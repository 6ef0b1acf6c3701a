#pragma once
// What the desktop layer does with the shell's own desktop: reading its items with their positions, moving
// them, its view settings and values, and whether the pointer is over another program.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace kelo::desktop {

// The shell's desktop view as one search found it; it goes stale when the shell restarts.
struct DesktopFolderView {
  std::uint64_t generation = 0;
};

struct IconEntry {
  std::string path;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const IconEntry&) const = default;
};

struct IconsRead {
  std::vector<IconEntry> icons;
  std::optional<std::pair<std::int32_t, std::int32_t>> spacing;
  bool auto_arrange = false;
};

struct DesktopIcon {
  std::string path;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
std::optional<std::string> convert_arg(const core::Json& v, DesktopIcon& out);

// The path with its case kept (Linux names are case-sensitive: "a.txt" and "A.txt" are two items), every run
// of "/" written as one "\" and a trailing one dropped except the root's; the page's iconKey is the same
// rule.
std::string icon_key(std::string_view path);

std::expected<DesktopFolderView, std::string> get_desktop_folder_view();
// Only items with an absolute path; virtual items are left out.
std::expected<IconsRead, std::string> read_desktop_icons(const DesktopFolderView& view);
// {"icons":[{path,x,y}],"spacing":[w,h]|null,"auto_arrange":bool}
core::OrderedJson snapshot_json(const IconsRead& icons);

// The names of the items moved, in the view's order.
std::expected<std::vector<std::string>, std::string> move_desktop_icons(
    const std::vector<DesktopIcon>& items);

std::expected<core::OrderedJson, std::string> read_desktop_shell_items();
std::expected<core::OrderedJson, std::string> read_desktop_view_state();
std::expected<void, std::string> set_desktop_folder_flags(std::optional<bool> auto_arrange,
                                                          std::optional<bool> snap_to_grid);
std::expected<void, std::string> write_hide_icons_setting(bool show);
std::optional<bool> read_hide_icons_setting();
std::uint32_t read_desktop_icon_size_setting();

bool cursor_over_other_app();

}  // namespace kelo::desktop
