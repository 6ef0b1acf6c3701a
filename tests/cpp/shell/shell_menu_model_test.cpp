/*
 * Checks the menu model's functions directly, with no bridge and no presenter. Groups of verbs
 * become numbered items, a merge then changes that item list in place and returns the table of the
 * numbers it gave out, and resolve_choice turns a chosen number back into a verb or a program id.
 * A number therefore means something only together with the verbs and the table of the same menu.
 * Most menus are flattened to lines of text, so that one comparison covers order, numbers and
 * marks. The last tests cover how JSON becomes menu items and which repeated keys are found.
 */
#include <gtest/gtest.h>

#include "core/json_duplicates.hpp"
#include "framework/args.hpp"
#include "shell/shell_menu_model.hpp"

namespace kelo::shell {
namespace {

using core::Json;
using platform::PopupItem;

// One line per item: "---" for a separator, else key or label, the id in hex, and marks; a submenu indented.
void describe(const std::vector<PopupItem>& items, std::vector<std::string>& out,
              const std::string& indent = "") {
  for (const auto& item : items) {
    if (item.separator) {
      out.push_back(indent + "---");
      continue;
    }
    char id[16];
    std::snprintf(id, sizeof id, "%x", item.id);
    // The key hides the label, so a wrong label on an item with a key goes unseen here and needs a
    // check of its own.
    std::string line = indent + (item.key.empty() ? item.label : item.key) + "@" + id;
    if (item.disabled) line += " disabled";
    if (item.checked) line += " checked";
    if (item.radio) line += " radio";
    out.push_back(line);
    describe(item.submenu, out, indent + "  ");
  }
}

std::vector<std::string> described(const std::vector<PopupItem>& items) {
  std::vector<std::string> out;
  describe(items, out);
  return out;
}

ShellMenu menu_of(const std::vector<std::vector<std::string>>& groups) {
  std::vector<std::vector<ShellVerb>> verbs;
  for (const auto& group : groups) {
    // Added before the inner loop, so that an empty group reaches the builder as an empty group.
    verbs.emplace_back();
    for (const auto& verb : group)
      verbs.back().push_back({verb, verb});
  }
  return build_shell_menu(verbs);
}

CustomMenuItem parsed(const Json& j) {
  CustomMenuItem item;
  auto error = convert_arg(j, item);
  // The message is evaluated only on failure, so `*error` is never read while empty. The
  // expectation does not stop the test: a refused item is still returned.
  EXPECT_FALSE(error) << *error;
  return item;
}

// Numbers start at 0x1000 and run on across groups; an empty group takes neither a number nor a
// separator. A verb's index is its number less 0x1000: `copy` is 0x1002, index 2.
TEST(ShellMenuModel, ShellPartNumbersVerbsInOrderWithSeparatorsBetweenGroups) {
  const ShellMenu menu = menu_of({{"open", "openwith:a.desktop"}, {}, {"copy"}, {"properties"}});
  EXPECT_EQ(described(menu.items), (std::vector<std::string>{"open@1000", "openwith:a.desktop@1001", "---",
                                                             "copy@1002", "---", "properties@1003"}));
  EXPECT_EQ(menu.verbs, (std::vector<std::string>{"open", "openwith:a.desktop", "copy", "properties"}));
}

TEST(ShellMenuModel, RenameItemPlacement) {
  struct Case {
    std::vector<std::vector<std::string>> groups;
    bool one_item;
    std::vector<std::string> expected;
  };
  // A replaced verb keeps its number used up: in the first case `rename` was 0x1002, so
  // `properties` stays 0x1003 and still matches its place in the verb list. In the third case the
  // group's separator and the merge's own stand side by side; the merge does not fold them.
  const Case cases[] = {
      // The shell's rename gives way to the program's at the same place.
      {{{"open"}, {"delete", "rename"}, {"properties"}},
       true,
       {"open@1000", "---", "delete@1001", "rename@9000", "---", "properties@1003"}},
      // Several renames: the last one is replaced.
      {{{"rename", "rename"}}, true, {"rename@1000", "rename@9000"}},
      // No rename: just above properties, a separator above it.
      {{{"open"}, {"properties"}}, true, {"open@1000", "---", "---", "rename@9000", "properties@1001"}},
      // Neither: at the end behind a separator; greyed for two or more items.
      {{{"open", "copy"}}, false, {"open@1000", "copy@1001", "---", "rename@9000 disabled"}},
  };
  for (const auto& c : cases) {
    ShellMenu menu = menu_of(c.groups);
    const auto table = merge_rename_item(menu.items, c.one_item);
    EXPECT_EQ(described(menu.items), c.expected);
    ASSERT_TRUE(table);
    // The table holds the entry even when the item is greyed.
    EXPECT_EQ(*table, (CustomIdTable{{kRenameId, "rename"}}));
  }
  // Only the key shows in the described lines, so the label is read from the item itself.
  ShellMenu menu = menu_of({{"rename"}});
  merge_rename_item(menu.items, true);
  EXPECT_EQ(menu.items[0].label, "重命名(&M)\tF2");
}

TEST(ShellMenuModel, CustomItemsStandOnTopInOrderThenOneSeparator) {
  std::vector<CustomMenuItem> items;
  ASSERT_FALSE(
      fw::convert_arg(Json::array({
                          {{"id", "undo"}, {"label", "撤销(&U)\tCtrl+Z"}, {"disabled", true}},
                          {{"separator", true}, {"id", "ignored"}},
                          {{"label", "排序"},
                           {"id", "never-reported"},
                           {"submenu", Json::array({{{"id", "sort-name"}, {"radio", true}, {"checked", true}},
                                                    {{"id", "sort-size"}, {"radio", true}}})}},
                          {{"label", "no id"}},
                          {{"id", "refresh"}, {"checked", true}},
                      }),
                      items));
  ShellMenu menu = menu_of({{"paste"}, {"properties"}});
  const auto table = merge_custom_items(menu.items, items);
  // Numbers from 0x9000 go, in menu order, to leaves with an id, greyed ones included. A
  // separator, a submenu's parent and an item without id take none, even where an id was given:
  // `sort-name` follows `undo` directly as 0x9001.
  EXPECT_EQ(described(menu.items),
            (std::vector<std::string>{"undo@9000 disabled", "---", "排序@0", "  sort-name@9001 checked radio",
                                      "  sort-size@9002 radio", "no id@0", "refresh@9003 checked", "---",
                                      "paste@1000", "---", "properties@1001"}));
  ASSERT_TRUE(table);
  EXPECT_EQ(
      *table,
      (CustomIdTable{{0x9000, "undo"}, {0x9001, "sort-name"}, {0x9002, "sort-size"}, {0x9003, "refresh"}}));
}

TEST(ShellMenuModel, TwoLeavesWithOneIdBothReportIt) {
  std::vector<CustomMenuItem> items = {parsed({{"id", "x"}, {"label", "a"}}), parsed({{"id", "y"}}),
                                       parsed({{"id", "x"}, {"label", "b"}})};
  std::vector<PopupItem> menu;
  const auto table = merge_custom_items(menu, items);
  ASSERT_TRUE(table);
  // The three leaves count as 0x9000, 0x9001 and 0x9002. Both `x` leaves end up with the later
  // number, so choosing either one reports `x`.
  EXPECT_EQ(menu[0].id, 0x9002u);
  EXPECT_EQ(menu[2].id, 0x9002u);
  EXPECT_EQ(resolve_choice(0x9002, table, {}).custom, "x");
  // The number the earlier one would have had reports nothing.
  EXPECT_FALSE(resolve_choice(0x9000, table, {}).custom);
}

TEST(ShellMenuModel, ItemsBeyondTheLastNumberStopTheMergeAndReportNothing) {
  std::vector<CustomMenuItem> items;
  // 0x3000 items fill the range exactly: 0x9000 + 0x2FFF = 0xBFFF.
  for (int i = 0; i < 0x3000; ++i)
    items.push_back(parsed({{"id", "item" + std::to_string(i)}}));
  std::vector<PopupItem> menu = menu_of({{"paste"}}).items;
  auto table = merge_custom_items(menu, items);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rbegin()->first, 0xBFFFu);

  // One id more gets no number; insertion runs from the last item, so what follows it stays in the menu,
  // without the closing separator and without a table.
  items.push_back(parsed({{"id", "late"}}));
  items.push_back(parsed({{"label", "plain"}}));
  items.push_back(parsed({{"separator", true}}));
  // Built afresh, because the first merge has already put its items into the old list.
  menu = menu_of({{"paste"}}).items;
  table = merge_custom_items(menu, items);
  EXPECT_FALSE(table);
  // The separator here is the program's own last item. It went in first, then `plain` above it,
  // and then `late` found no number and ended the merge. A closing separator would have made two
  // in a row.
  EXPECT_EQ(described(menu), (std::vector<std::string>{"plain@0", "---", "paste@1000"}));
  EXPECT_FALSE(resolve_choice(0x9000, table, {"paste"}).custom);
}

TEST(ShellMenuModel, ChosenIdMeaning) {
  const std::optional<CustomIdTable> table = CustomIdTable{{0x9000, "rename"}};
  const std::vector<std::string> verbs = {"open", "copy"};
  struct Case {
    std::uint32_t chosen;
    std::optional<std::string> custom;
    std::optional<std::string> verb;
  };
  // 0 is a closed menu. 0x1001 less 0x1000 gives index 1, `copy`; 0x1002 is one past the two
  // verbs. 0x9001 is not in the table, and 0x7001 belongs to neither kind, so both mean nothing.
  const Case cases[] = {
      {0, {}, {}},      {0x1000, {}, "open"}, {0x1001, {}, "copy"}, {0x1002, {}, {}}, {0x9000, "rename", {}},
      {0x9001, {}, {}}, {0x7001, {}, {}},
  };
  for (const auto& c : cases) {
    const MenuChoice choice = resolve_choice(c.chosen, table, verbs);
    EXPECT_EQ(choice.custom, c.custom) << c.chosen;
    EXPECT_EQ(choice.verb, c.verb) << c.chosen;
  }
  EXPECT_FALSE(resolve_choice(0x9000, std::nullopt, verbs).custom);
}

TEST(ShellMenuModel, CustomItemArguments) {
  // An item may also come as an array of its fields in order. Six values are enough, since the
  // submenu at the end may be left out; the eight below are too many.
  const CustomMenuItem positional = parsed(Json::array({"a", "标签", false, true, true, false}));
  EXPECT_EQ(positional.id, "a");
  EXPECT_EQ(positional.label, "标签");
  EXPECT_TRUE(positional.disabled && positional.checked && !positional.radio);
  // Null counts as not given, and an unknown key is ignored.
  const CustomMenuItem nulls = parsed({{"id", nullptr}, {"label", nullptr}, {"unknown", 1}});
  EXPECT_FALSE(nulls.id || nulls.label);

  struct Bad {
    Json value;
    std::string error;
  };
  const Bad bad[] = {
      {"x", "invalid type: string \"x\", expected struct CustomMenuItem"},
      {Json::array({nullptr, nullptr, false, false, false, false, Json::array(), 1}),
       "invalid length 8, expected fewer elements in array"},
      {{{"disabled", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
      {{{"id", 5}}, "invalid type: integer `5`, expected a string"},
      {{{"submenu", Json::array({3})}}, "invalid type: integer `3`, expected struct CustomMenuItem"},
  };
  for (const auto& b : bad) {
    CustomMenuItem item;
    // An input that is wrongly taken shows up as "accepted" against the expected error, instead of
    // reading an empty optional.
    EXPECT_EQ(convert_arg(b.value, item).value_or("accepted"), b.error) << b.value.dump();
  }
}

TEST(ShellMenuModel, KeyGivenTwiceBelowTheArgument) {
  const std::vector<std::string> at = {"args", "custom"};
  EXPECT_EQ(core::duplicate_key(R"({"args":{"custom":[{"id":"a","id":"b"}]}})", at,
                                core::DuplicateScope::AtOrBelowPointer),
            "id");
  EXPECT_EQ(core::duplicate_key(R"({"args":{"custom":[{"submenu":[{"label":1,"label":2}]}]}})", at,
                                core::DuplicateScope::AtOrBelowPointer),
            "label");
  // Neither repetition counts: `folder` is repeated beside `custom`, outside the path, and the two
  // `id` keys belong to different objects.
  EXPECT_FALSE(
      core::duplicate_key(R"({"args":{"folder":"/","folder":"/x","custom":[{"id":"a"},{"id":"a"}]}})", at,
                          core::DuplicateScope::AtOrBelowPointer));
}

}  // namespace
}  // namespace kelo::shell
