#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "shell/clipboard.hpp"
#include "shell/shell_menu_commands.hpp"
#include "shell/shell_menu_model.hpp"
#include "support/test_bridge.hpp"

namespace kelo::shell {
namespace {

using core::Json;
namespace fs = std::filesystem;

// Keeps every menu it was given and picks the item whose key (verb or own id) it was told, else closes.
class PickingPresenter final : public platform::MenuPresenter {
 public:
  std::string pick;
  std::vector<std::vector<platform::PopupItem>> shown;

  bool present(const std::vector<platform::PopupItem>& items, const platform::PopupRequest&,
               Chosen done) override {
    shown.push_back(items);
    done(find(items));
    return true;
  }

 private:
  std::uint32_t find(const std::vector<platform::PopupItem>& items) const {
    for (const auto& item : items) {
      if (!item.separator && item.key == pick) return item.disabled ? 0 : item.id;
      if (auto id = find(item.submenu)) return id;
    }
    return 0;
  }
};

class ShellMenuCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(std::getenv("KELO_TEST_ROOT")) / "menu";
    fs::create_directories(root_ / "sub");
    for (const char* name : {"a.txt", "b.txt", "sub/c.txt"})
      std::ofstream(root_ / name) << "x";
    auto state = std::make_shared<MenuPresenterState>();
    auto presenter = std::make_unique<PickingPresenter>();
    presenter_ = presenter.get();
    state->presenter = std::move(presenter);
    bridge_.app().manage(state);
  }

  std::string path(const char* name) const { return (root_ / name).string(); }

  Json menu(const std::string& command, Json args, const std::string& pick = "") {
    presenter_->pick = pick;
    auto answer = bridge_.invoke(command, std::move(args));
    EXPECT_TRUE(answer.ok) << answer.error();
    return answer.value;
  }

  Json items_menu(const Json& paths, const std::string& pick = "") {
    return menu("shell_menu_items", {{"paths", paths}, {"x", 10}, {"y", -5}}, pick);
  }

  // The top-level item of the last menu with that key; one with an empty key when there is none.
  platform::PopupItem item_with_key(const std::string& key) const {
    for (const auto& item : presenter_->shown.back())
      if (item.key == key) return item;
    return {};
  }

  fs::path root_;
  test::TestBridge bridge_;
  PickingPresenter* presenter_ = nullptr;
};

const Json kNotShown = {{"shown", false}, {"invoked", false}, {"mutating", false}};
const Json kClosed = {{"shown", true}, {"invoked", false}, {"mutating", false}};

TEST_F(ShellMenuCommands, ItemMenuThatCannotBeBuiltIsNotShown) {
  const Json cases[] = {
      Json::array(),
      {path("missing.txt")},
      {"relative.txt"},
      {"::no-such-item"},
      // Items of two folders: a menu for part of the selection would act on less than was chosen.
      {path("a.txt"), path("sub/c.txt")},
  };
  for (const auto& paths : cases)
    EXPECT_EQ(items_menu(paths, "copy"), kNotShown) << paths.dump();
  EXPECT_TRUE(presenter_->shown.empty());
}

TEST_F(ShellMenuCommands, RenameIsReportedAndGreyedForSeveralItems) {
  EXPECT_EQ(items_menu({path("a.txt")}, "rename"),
            Json({{"shown", true}, {"invoked", false}, {"mutating", false}, {"custom", "rename"}}));
  EXPECT_EQ(item_with_key("rename").id, kRenameId);
  EXPECT_FALSE(item_with_key("rename").disabled);

  // A later path that does not exist is left out; the two others share a folder.
  EXPECT_EQ(items_menu({path("a.txt"), path("missing"), path("b.txt")}, "rename"), kClosed);
  EXPECT_TRUE(item_with_key("rename").disabled);
}

TEST_F(ShellMenuCommands, DeleteIsTheProgramsOwnAndLeavesTheFilesToThePage) {
  // The page deletes as its Delete key does; the menu itself removes nothing.
  EXPECT_EQ(items_menu({path("a.txt"), path("b.txt")}, "delete"),
            Json({{"shown", true}, {"invoked", false}, {"mutating", false}, {"custom", "delete"}}));
  EXPECT_EQ(item_with_key("delete").id, kDeleteId);
  EXPECT_EQ(item_with_key("delete").label, "删除(&D)");
  EXPECT_TRUE(fs::exists(root_ / "a.txt"));
  EXPECT_TRUE(fs::exists(root_ / "b.txt"));
}

TEST_F(ShellMenuCommands, ChosenVerbRunsAndAnswersInvoked) {
  EXPECT_EQ(items_menu({path("a.txt"), path("b.txt")}, "cut"),
            Json({{"shown", true}, {"invoked", true}, {"mutating", true}}));
  EXPECT_EQ(bridge_.invoke("clipboard_get_files").value,
            Json({{"paths", {path("a.txt"), path("b.txt")}}, {"cut", true}}));

  EXPECT_EQ(items_menu({path("a.txt")}), kClosed);
  EXPECT_TRUE(fs::exists(root_ / "a.txt"));
}

TEST_F(ShellMenuCommands, ShellItemsOfTheDesktopOpenAndShowProperties) {
  items_menu({"::trash", "::computer"});
  std::vector<std::string> keys;
  for (const auto& item : presenter_->shown.back())
    keys.push_back(item.separator ? "---" : item.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"open", "---", "rename", "properties"}));
  items_menu({"::settings"});
  EXPECT_TRUE(item_with_key("properties").key.empty());
}

TEST_F(ShellMenuCommands, BackgroundMenuMergesTheProgramsItems) {
  const Json custom = Json::array({
      {{"id", "undo"}, {"label", "撤销"}},
      {{"label", "排序方式"},
       {"submenu", Json::array({{{"id", "sort-name"}, {"radio", true}, {"checked", true}}})}},
      {{"label", "没有 id"}},
  });
  const Json args = {{"folder", root_.string()}, {"x", 1}, {"y", 2}, {"custom", custom}};
  EXPECT_EQ(menu("shell_menu_background", args, "sort-name"),
            Json({{"shown", true}, {"invoked", false}, {"mutating", false}, {"custom", "sort-name"}}));
  // The program's three items, one separator, then the shell's part: paste, new, properties.
  ASSERT_EQ(presenter_->shown.back().size(), 3u + 1 + 5);
  EXPECT_TRUE(presenter_->shown.back()[3].separator);
  EXPECT_EQ(presenter_->shown.back()[4].key, "paste");
  // An item without id reports nothing.
  EXPECT_EQ(menu("shell_menu_background", args, ""), kClosed);

  // No program items: the shell's part alone, no extra separator.
  for (const Json& none : {Json::array(), Json(nullptr)}) {
    menu("shell_menu_desktop_background",
         {{"desktopPath", root_.string()}, {"x", 1}, {"y", 2}, {"custom", none}});
    EXPECT_EQ(presenter_->shown.back().front().key, "paste");
    EXPECT_EQ(presenter_->shown.back().size(), 8u);
  }

  EXPECT_EQ(menu("shell_menu_background", {{"folder", path("missing")}, {"x", 1}, {"y", 2}}, "paste"),
            kNotShown);
}

// The keys of a menu, depth first: "-" for a separator, a submenu's keys in brackets after its own, "(off)"
// after a greyed item.
std::string outline(const std::vector<platform::PopupItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ' ';
    out += item.separator ? "-" : item.key + (item.disabled ? "(off)" : "");
    if (!item.submenu.empty()) out += "[" + outline(item.submenu) + "]";
  }
  return out;
}

TEST_F(ShellMenuCommands, BackgroundMenusOfferWhatAShellOffersAndEachActionOnce) {
  struct Case {
    const char* command;
    const char* folder_key;
    Json custom;
    bool clipboard_files;
    const char* expected;
  };
  const Json program_items = Json::array({{{"id", "new:folder"}, {"label", "新建文件夹"}},
                                          {{"id", "new:file"}, {"label", "新建文件"}},
                                          {{"separator", true}},
                                          {{"id", "paste"}, {"label", "粘贴\tCtrl+V"}, {"disabled", true}}});
  const Json only_a_folder = Json::array({{{"label", "新建"}, {"submenu", {{{"id", "new:folder"}}}}}});
  // The desktop's own list: a submenu, a separator, items, and a closing separator of its own.
  const Json desktop_items =
      Json::array({{{"label", "查看"},
                    {"submenu",
                     {{{"separator", true}},
                      {{"id", "view:large"}},
                      {{"separator", true}},
                      {{"separator", true}},
                      {{"id", "arrange:on"}},
                      {{"separator", true}}}}},
                   {{"separator", true}},
                   {{"id", "refresh"}},
                   {{"id", "paste"}},
                   {{"label", "新建"}, {"submenu", {{{"id", "new:folder"}}, {{"id", "new:file"}}}}},
                   {{"separator", true}}});
  // Everything of the shell's first group and its second is the program's.
  const Json covering = Json::array({{{"id", "paste"}}, {{"id", "new:folder"}}, {{"id", "new:file"}}});
  const Case cases[] = {
      {"shell_menu_background", "folder", Json::array(), false,
       "paste(off) - new[new:folder new:file] - properties"},
      {"shell_menu_background", "folder", Json::array(), true,
       "paste - new[new:folder new:file] - properties"},
      {"shell_menu_desktop_background", "desktopPath", Json::array(), false,
       "paste(off) - new[new:folder new:file] - settings:display settings:personalization - properties"},
      // The program's paste and new items stand for the shell's: each shows once, the program's way.
      {"shell_menu_background", "folder", program_items, true,
       "new:folder new:file - paste(off) - properties"},
      {"shell_menu_desktop_background", "desktopPath", program_items, true,
       "new:folder new:file - paste(off) - settings:display settings:personalization - properties"},
      // A submenu the program covers in part keeps the rest.
      {"shell_menu_background", "folder", only_a_folder, false,
       "[new:folder] - paste(off) - new[new:file] - properties"},
      // Separators stand only between items: one where a closing one meets the next, none at an end.
      {"shell_menu_desktop_background", "desktopPath", desktop_items, true,
       "[view:large - arrange:on] - refresh paste [new:folder new:file] - settings:display "
       "settings:personalization - properties"},
      {"shell_menu_background", "folder", covering, true, "paste new:folder new:file - properties"},
  };
  for (const auto& c : cases) {
    if (c.clipboard_files) {
      ASSERT_TRUE(bridge_.invoke("clipboard_set_files", {{"paths", {path("a.txt")}}, {"cut", false}}).ok);
    } else {
      file_clipboard(bridge_.app()).write({}, false);
    }
    menu(c.command, {{c.folder_key, root_.string()}, {"x", 1}, {"y", 2}, {"custom", c.custom}});
    EXPECT_EQ(outline(presenter_->shown.back()), c.expected) << c.command << " " << c.custom.dump();
  }
}

// The access keys of one level of a menu ("&" before the letter, "&&" a plain "&") that more than one item
// uses, then the same of every submenu.
std::string shared_access_keys(const std::vector<platform::PopupItem>& items) {
  std::map<char, int> uses;
  std::string shared;
  for (const auto& item : items) {
    const auto& label = item.label;
    for (std::size_t i = 0; i + 1 < label.size(); ++i) {
      if (label[i] != '&') continue;
      if (label[i + 1] == '&') {
        ++i;
        continue;
      }
      const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(label[i + 1])));
      if (++uses[key] == 2) shared += std::string(1, key) + " ";
      break;
    }
    shared += shared_access_keys(item.submenu);
  }
  return shared;
}

TEST_F(ShellMenuCommands, NoTwoItemsOfAMenuShareAnAccessKey) {
  ASSERT_TRUE(bridge_.invoke("clipboard_set_files", {{"paths", {path("a.txt")}}, {"cut", false}}).ok);
  const Json background = {{"folder", root_.string()}, {"x", 1}, {"y", 2}};
  const Json desktop = {{"desktopPath", root_.string()}, {"x", 1}, {"y", 2}};
  const std::pair<const char*, Json> menus[] = {
      {"shell_menu_background", background},
      {"shell_menu_desktop_background", desktop},
      {"shell_menu_items", {{"paths", {path("a.txt")}}, {"x", 1}, {"y", 2}}},
      {"shell_menu_items", {{"paths", {path("sub")}}, {"x", 1}, {"y", 2}}},
      {"shell_menu_items", {{"paths", {"::trash", "::home"}}, {"x", 1}, {"y", 2}}},
  };
  for (const auto& [command, args] : menus) {
    menu(command, args);
    EXPECT_EQ(shared_access_keys(presenter_->shown.back()), "") << command << " " << args.dump();
  }
}

TEST_F(ShellMenuCommands, TheShellsNewItemsMakeAFreeName) {
  const Json args = {{"folder", root_.string()}, {"x", 1}, {"y", 2}};
  const Json invoked = {{"shown", true}, {"invoked", true}, {"mutating", true}};
  EXPECT_EQ(menu("shell_menu_background", args, "new:folder"), invoked);
  EXPECT_EQ(menu("shell_menu_background", args, "new:folder"), invoked);
  EXPECT_EQ(menu("shell_menu_background", args, "new:file"), invoked);
  EXPECT_TRUE(fs::is_directory(root_ / "新建文件夹"));
  EXPECT_TRUE(fs::is_directory(root_ / "新建文件夹 (1)")) << "a second one beside the first";
  EXPECT_TRUE(fs::is_regular_file(root_ / "新建文本文档.txt"));
  // A greyed paste cannot be chosen.
  file_clipboard(bridge_.app()).write({}, false);
  EXPECT_EQ(menu("shell_menu_background", args, "paste"), kClosed);
}

TEST_F(ShellMenuCommands, ArgumentsAreCheckedBeforeAnything) {
  auto far = bridge_.invoke("shell_menu_items", {{"paths", {path("a.txt")}}, {"x", 2147483648LL}, {"y", 0}});
  EXPECT_FALSE(far.ok);
  EXPECT_NE(far.error().find("`x`"), std::string::npos) << far.error();
  auto bad = bridge_.invoke("shell_menu_background",
                            {{"folder", root_.string()}, {"x", 0}, {"y", 0}, {"custom", {{{"checked", 1}}}}});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error().find("`custom`"), std::string::npos) << bad.error();
  EXPECT_TRUE(presenter_->shown.empty());
}

TEST(ShellMenuWithoutDisplay, AnswersNotShown) {
  test::TestBridge bridge;
  auto answer = bridge.invoke("shell_menu_background", {{"folder", "/"}, {"x", 0}, {"y", 0}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, kNotShown);
}

}  // namespace
}  // namespace kelo::shell
