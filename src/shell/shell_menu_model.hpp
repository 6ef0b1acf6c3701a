#pragma once
// The context menus as data: the shell's part built from verbs, the program's own items merged in, and what
// a chosen command id means. Nothing here shows a menu or runs a verb.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "platform/menu_presenter.hpp"

namespace kelo::shell {

// The shell's own commands are numbered 0x1000..0x7000 (the offset is the id minus 0x1000), the program's own
// items from 0x9000 up to below 0xC000; 0 is no choice.
inline constexpr std::uint32_t kShellFirstId = 0x1000;
inline constexpr std::uint32_t kShellLastId = 0x7000;
inline constexpr std::uint32_t kCustomFirstId = 0x9000;
inline constexpr std::uint32_t kCustomEndId = 0xC000;

struct CustomMenuItem {
  std::optional<std::string> id;
  std::optional<std::string> label;
  bool separator = false;
  bool disabled = false;
  bool checked = false;
  bool radio = false;
  std::vector<CustomMenuItem> submenu;
};

// The object form (unknown keys ignored) or the positional one (up to seven values in field order).
std::optional<std::string> convert_arg(const core::Json& v, CustomMenuItem& out);

struct ShellMenuResult {
  bool shown = false;
  bool invoked = false;
  bool mutating = false;
  std::optional<std::string> custom;
};

core::OrderedJson shell_menu_result_json(const ShellMenuResult& result);

struct ShellVerb {
  std::string verb;  // lower case; "open", "openwith:<application id>", "copy", "rename", "properties", …
  std::string label;
  bool disabled = false;
  std::vector<ShellVerb> submenu;  // not empty: the item only opens these, and its own verb is never run
};

// The shell's part of a menu: verb groups with a separator between non-empty ones; each verb's command id is
// kShellFirstId plus its offset, which indexes verbs.
struct ShellMenu {
  std::vector<platform::PopupItem> items;
  std::vector<std::string> verbs;
};

ShellMenu build_shell_menu(const std::vector<std::vector<ShellVerb>>& groups);

// Command id → the program's item id; absent when the program's items could not all be merged, so that none
// of them reports anything.
using CustomIdTable = std::map<std::uint32_t, std::string>;

// Leaves out of the shell's part every verb that one of the program's items stands for (an item whose id is
// the verb's name), so that a merged menu offers each action once, the program's way; a submenu left empty
// goes with them.
void drop_covered_verbs(std::vector<std::vector<ShellVerb>>& groups,
                        const std::vector<CustomMenuItem>& custom);

// Separators only between items: none at the top or the bottom of a menu or a submenu, and one where several
// met (a group left empty, a closing separator of the program's items beside the one that follows them).
void drop_stray_separators(std::vector<platform::PopupItem>& items);

// The program's items at the top of a background menu in the given order, then one separator.
std::optional<CustomIdTable> merge_custom_items(std::vector<platform::PopupItem>& menu,
                                                const std::vector<CustomMenuItem>& custom);

// The program's rename item in place of the shell's, else just above "properties" with a separator above it,
// else at the end behind a separator; greyed unless the menu covers exactly one item.
inline constexpr std::uint32_t kRenameId = kCustomFirstId;
std::optional<CustomIdTable> merge_rename_item(std::vector<platform::PopupItem>& menu, bool one_item);

// The shell's delete item, where there is one, becomes the program's: the page deletes as its Delete key does
// (its question, its failure dialog, and the end of what undo may reach), which a delete the host made behind
// its back could not give. Its label and place stay.
inline constexpr std::uint32_t kDeleteId = kCustomFirstId + 1;
void take_delete_item(std::vector<platform::PopupItem>& menu, CustomIdTable& table);

// What a chosen id asks for: one of the program's items, a shell verb, or nothing.
struct MenuChoice {
  std::optional<std::string> custom;
  std::optional<std::string> verb;
};

MenuChoice resolve_choice(std::uint32_t chosen, const std::optional<CustomIdTable>& table,
                          const std::vector<std::string>& verbs);

}  // namespace kelo::shell
