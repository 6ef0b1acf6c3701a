/*
 * Builds and edits the menu as plain data and maps a chosen number back to its meaning. Shell
 * verbs and custom items take their numbers from separate ranges: a verb's number is its position
 * in the verbs list, while a custom number is looked up in a table of ids. Covered verbs are
 * therefore dropped before the menu is built, and custom, rename and delete entries are merged
 * afterwards without touching the verbs list. resolve_choice relies on both mappings staying as
 * they were when the menu was shown.
 */
#include "shell/shell_menu_model.hpp"

#include <array>
#include <iterator>
#include <set>
#include <utility>

#include "framework/args.hpp"

namespace kelo::shell {
namespace {

using platform::PopupItem;

// The position of a name is the index convert_field switches on, and also the field's place in the
// array form, so the two must change together.
constexpr std::array<std::string_view, 7> kFieldOrder = {"id",      "label", "separator", "disabled",
                                                         "checked", "radio", "submenu"};

// Returns the error text, or nothing on success; null is accepted and means the same as an absent
// field.
std::optional<std::string> optional_text(const core::Json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (!v.is_string()) return fw::invalid_type(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}

std::optional<std::string> convert_field(std::size_t index, const core::Json& v, CustomMenuItem& out) {
  switch (index) {
    case 0:
      return optional_text(v, out.id);
    case 1:
      return optional_text(v, out.label);
    case 2:
      return fw::convert_arg(v, out.separator);
    case 3:
      return fw::convert_arg(v, out.disabled);
    case 4:
      return fw::convert_arg(v, out.checked);
    case 5:
      return fw::convert_arg(v, out.radio);
    default:
      return fw::convert_arg(v, out.submenu);
  }
}

// Walks depth first and numbers only leaves that have an id; an item with a submenu gets no number
// even if it has one. A repeated id keeps its last number: for copy, cut, copy the ids end as copy
// = first + 2 and cut = first + 1. Once next reaches kCustomEndId, further leaves stay unnumbered.
void number_items(const std::vector<CustomMenuItem>& items, std::uint32_t& next,
                  std::map<std::string, std::uint32_t>& numbers) {
  for (const auto& item : items) {
    if (item.separator) continue;
    if (!item.submenu.empty()) {
      number_items(item.submenu, next, numbers);
    } else if (item.id && next < kCustomEndId) {
      numbers[*item.id] = next++;
    }
  }
}

// Returns nothing if any leaf with an id in the subtree has no number, so a submenu is converted
// whole or not at all.
std::optional<PopupItem> custom_popup_item(const CustomMenuItem& item,
                                           const std::map<std::string, std::uint32_t>& numbers) {
  PopupItem out;
  if (item.separator) {
    out.separator = true;
    return out;
  }
  out.label = item.label.value_or("");
  out.disabled = item.disabled;
  out.checked = item.checked;
  out.radio = item.radio;
  if (!item.submenu.empty()) {
    for (const auto& child : item.submenu) {
      auto inserted = custom_popup_item(child, numbers);
      if (!inserted) return std::nullopt;
      out.submenu.push_back(std::move(*inserted));
    }
  } else if (item.id) {
    const auto number = numbers.find(*item.id);
    if (number == numbers.end()) return std::nullopt;
    out.id = number->second;
    out.key = *item.id;
  }
  return out;
}

PopupItem separator_item() {
  PopupItem item;
  item.separator = true;
  return item;
}

bool is_shell_id(std::uint32_t id) {
  return id >= kShellFirstId && id <= kShellLastId;
}

// The number is taken before the verb is appended, which keeps number - kShellFirstId equal to its
// index in verbs: the third leaf gets kShellFirstId + 2. A verb with a submenu is not itself
// recorded.
PopupItem verb_item(const ShellVerb& verb, std::vector<std::string>& verbs) {
  PopupItem item;
  item.label = verb.label;
  item.key = verb.verb;
  item.disabled = verb.disabled;
  if (!verb.submenu.empty()) {
    for (const auto& child : verb.submenu)
      item.submenu.push_back(verb_item(child, verbs));
    return item;
  }
  item.id = kShellFirstId + static_cast<std::uint32_t>(verbs.size());
  verbs.push_back(verb.verb);
  return item;
}

// Skips separators and parents just as number_items does, so only an id that can be chosen covers
// a verb.
void custom_ids(const std::vector<CustomMenuItem>& items, std::set<std::string>& ids) {
  for (const auto& item : items) {
    if (item.separator) continue;
    if (!item.submenu.empty()) {
      custom_ids(item.submenu, ids);
    } else if (item.id) {
      ids.insert(*item.id);
    }
  }
}

// Children go first, and a submenu left empty takes its parent with it. A parent's own verb is not
// compared.
void drop_verbs(std::vector<ShellVerb>& verbs, const std::set<std::string>& covered) {
  std::erase_if(verbs, [&](ShellVerb& verb) {
    if (verb.submenu.empty()) return covered.contains(verb.verb);
    drop_verbs(verb.submenu, covered);
    return verb.submenu.empty();
  });
}

}  // namespace

// Accepts an object or a positional array. A short array or a missing member leaves the defaults,
// and unknown members are ignored. After an error, out may be partly filled.
std::optional<std::string> convert_arg(const core::Json& v, CustomMenuItem& out) {
  out = CustomMenuItem{};
  if (v.is_array()) {
    if (v.size() > kFieldOrder.size())
      return "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array";
    for (std::size_t i = 0; i < v.size(); ++i)
      if (auto e = convert_field(i, v[i], out)) return e;
    return std::nullopt;
  }
  if (!v.is_object()) return fw::invalid_type(v, "struct CustomMenuItem");
  for (std::size_t i = 0; i < kFieldOrder.size(); ++i) {
    const auto member = v.find(kFieldOrder[i]);
    if (member == v.end()) continue;
    if (auto e = convert_field(i, *member, out)) return e;
  }
  return std::nullopt;
}

core::OrderedJson shell_menu_result_json(const ShellMenuResult& result) {
  core::OrderedJson j = core::OrderedJson::object();
  j["shown"] = result.shown;
  j["invoked"] = result.invoked;
  j["mutating"] = result.mutating;
  if (result.custom) j["custom"] = *result.custom;
  return j;
}

ShellMenu build_shell_menu(const std::vector<std::vector<ShellVerb>>& groups) {
  ShellMenu menu;
  for (const auto& group : groups) {
    if (group.empty()) continue;
    // Added only once something precedes it, so empty groups leave no doubled separators.
    if (!menu.items.empty()) menu.items.push_back(separator_item());
    for (const auto& verb : group)
      menu.items.push_back(verb_item(verb, menu.verbs));
  }
  return menu;
}

// A separator survives only after a kept item that is not one, and a trailing one is removed:
// separator, A, separator, separator, B, separator becomes A, separator, B. Submenus are treated
// the same way.
void drop_stray_separators(std::vector<PopupItem>& items) {
  std::vector<PopupItem> kept;
  kept.reserve(items.size());
  for (auto& item : items) {
    if (item.separator && (kept.empty() || kept.back().separator)) continue;
    drop_stray_separators(item.submenu);
    kept.push_back(std::move(item));
  }
  if (!kept.empty() && kept.back().separator) kept.pop_back();
  items = std::move(kept);
}

// A group may end up empty here; build_shell_menu skips it.
void drop_covered_verbs(std::vector<std::vector<ShellVerb>>& groups,
                        const std::vector<CustomMenuItem>& custom) {
  std::set<std::string> covered;
  custom_ids(custom, covered);
  for (auto& group : groups)
    drop_verbs(group, covered);
}

std::optional<CustomIdTable> merge_custom_items(std::vector<PopupItem>& menu,
                                                const std::vector<CustomMenuItem>& custom) {
  std::map<std::string, std::uint32_t> numbers;
  std::uint32_t next = kCustomFirstId;
  number_items(custom, next, numbers);

  // Made from the last to the first, so that a failure keeps the items after it, at the top in the given
  // order, but then none of them may report a choice. They go in at once: one insertion at the front per item
  // would move the whole menu each time.
  std::vector<PopupItem> made;  // last item first
  made.reserve(custom.size());
  bool failed = false;
  for (auto item = custom.rbegin(); item != custom.rend(); ++item) {
    auto popup = custom_popup_item(*item, numbers);
    if (!popup) {
      failed = true;
      break;
    }
    made.push_back(std::move(*popup));
  }
  // Reading made backwards restores the given order. With A, B, C where B fails, made holds only
  // C, and C alone is inserted.
  menu.insert(menu.begin(), std::make_move_iterator(made.rbegin()), std::make_move_iterator(made.rend()));
  if (failed) return std::nullopt;
  // On success each custom entry gave exactly one item, so custom.size() is the index just behind
  // them.
  menu.insert(menu.begin() + static_cast<std::ptrdiff_t>(custom.size()), separator_item());

  CustomIdTable table;
  for (const auto& [id, number] : numbers)
    table[number] = id;
  return table;
}

// Looks at top-level shell items only, taking the first properties and the last rename. The new
// entry has a number outside the verb mapping, so the other verbs keep theirs.
std::optional<CustomIdTable> merge_rename_item(std::vector<PopupItem>& menu, bool one_item) {
  std::optional<std::size_t> properties;
  std::optional<std::size_t> rename;
  for (std::size_t i = 0; i < menu.size(); ++i) {
    if (menu[i].separator || !is_shell_id(menu[i].id)) continue;
    if (menu[i].key == "properties" && !properties) properties = i;
    if (menu[i].key == "rename") rename = i;
  }

  PopupItem item;
  item.id = kRenameId;
  item.key = "rename";
  item.label = "重命名(&M)\tF2";
  item.disabled = !one_item;

  if (rename) {
    menu[*rename] = std::move(item);
  } else if (properties) {
    const auto at = menu.begin() + static_cast<std::ptrdiff_t>(*properties);
    // The inner insert returns the position of the rename entry and the separator goes before it,
    // giving separator, rename, properties.
    menu.insert(menu.insert(at, std::move(item)), separator_item());
  } else {
    menu.push_back(separator_item());
    menu.push_back(std::move(item));
  }
  return CustomIdTable{{kRenameId, "rename"}};
}

// Only the number of the first top-level delete changes; label, position and disabled state stay.
// Its verb remains in the list, so later indices do not shift.
void take_delete_item(std::vector<PopupItem>& menu, CustomIdTable& table) {
  for (auto& item : menu) {
    if (item.separator || !is_shell_id(item.id) || item.key != "delete") continue;
    item.id = kDeleteId;
    table[kDeleteId] = "delete";
    return;
  }
}

// The table is consulted first. Otherwise the offset into the shell range picks the verb: with
// open and copy listed, kShellFirstId + 1 means copy. An offset past the end of the list gives an
// empty choice.
MenuChoice resolve_choice(std::uint32_t chosen, const std::optional<CustomIdTable>& table,
                          const std::vector<std::string>& verbs) {
  MenuChoice choice;
  if (table) {
    if (auto it = table->find(chosen); it != table->end()) {
      choice.custom = it->second;
      return choice;
    }
  }
  if (is_shell_id(chosen) && chosen - kShellFirstId < verbs.size())
    choice.verb = verbs[chosen - kShellFirstId];
  return choice;
}

}  // namespace kelo::shell
