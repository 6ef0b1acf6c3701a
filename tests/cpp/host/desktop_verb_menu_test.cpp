// The "新建 Kelo 格子" verb on the desktop background menu: offered only while its entry is registered, never
// on a folder's menu, and choosing it leaves a new-tile request at the menu's point that the poller turns
// into a tile there.
#include <memory>

#include "core/now_ms.hpp"
#include "desktop/desktop_fixture.hpp"
#include "desktop/new_tile_poller.hpp"
#include "host/desktop_verb.hpp"
#include "shell/shell_menu_commands.hpp"

namespace kelo::desktop::testing {
namespace {

// Remembers each menu's top-level keys and picks the item with the key it was told.
class KeyPicker final : public platform::MenuPresenter {
 public:
  // Must be set before the menu command runs, because present() compares against it while it
  // handles that call. The fixture's menu() does this each time.
  std::string pick;
  std::vector<std::vector<std::string>> shown;

  // Turns each item into one comparable string, "-" for a separator and "key|label" for the rest,
  // then calls done before it returns. When no item has the key in pick, done receives the initial
  // 0 rather than an item's id.
  bool present(const std::vector<platform::PopupItem>& items, const platform::PopupRequest&,
               Chosen done) override {
    std::vector<std::string> keys;
    std::uint32_t chosen = 0;
    for (const auto& item : items) {
      keys.push_back(item.separator ? "-" : item.key + "|" + item.label);
      if (!item.separator && item.key == pick) chosen = item.id;
    }
    shown.push_back(std::move(keys));
    done(chosen);
    return true;
  }
};

class DesktopVerbMenu : public DesktopTest {
 public:
  void SetUp() override {
    DesktopTest::SetUp();
    desktop_dir = data.parent_path() / "verb-desktop";
    fs::create_directories(desktop_dir);
    auto state = std::make_shared<shell::MenuPresenterState>();
    auto picker = std::make_unique<KeyPicker>();
    // The raw pointer has to be taken before the move on the next line, which leaves picker null.
    // The shared state owns the presenter from then on, so this pointer is only good while that
    // state lives.
    presenter = picker.get();
    state->presenter = std::move(picker);
    bridge.app().manage(state);
    host::offer_desktop_verb(bridge.app());
    // Each test starts with the verb unregistered and writes the entry itself when it needs it.
    // The verb has already been offered to the app by now, so a later write shows up in the menu
    // only because the entry is looked up when a menu is built.
    fs::remove(host::desktop_verb_entry_path());
  }

  // The two background commands name their folder argument differently, "desktopPath" and
  // "folder", so the caller passes the key. Both get the same directory, which leaves the command
  // as the only difference between the two menus.
  Json menu(const char* command, const char* folder_key, const std::string& pick, int x = 0, int y = 0) {
    presenter->pick = pick;
    Answer answer = bridge.invoke(command, {{folder_key, desktop_dir.string()}, {"x", x}, {"y", y}});
    EXPECT_TRUE(answer.ok) << answer.error();
    return answer.value;
  }

  fs::path desktop_dir;
  KeyPicker* presenter = nullptr;
};

const std::vector<std::string> kFolderPart = {"paste|粘贴(&P)", "-", "new|新建(&W)", "-",
                                              "properties|属性(&R)"};
const std::vector<std::string> kDesktopPart = {"paste|粘贴(&P)",
                                               "-",
                                               "new|新建(&W)",
                                               "-",
                                               "settings:display|显示设置(&D)",
                                               "settings:personalization|个性化(&I)",
                                               "-",
                                               "properties|属性(&R)"};

TEST_F(DesktopVerbMenu, OfferedOnlyWhileItsEntryIsRegistered) {
  menu("shell_menu_desktop_background", "desktopPath", "");
  EXPECT_EQ(presenter->shown.back(), kDesktopPart);

  write_text(host::desktop_verb_entry_path(), host::desktop_verb_entry("/usr/bin/kelo"));
  menu("shell_menu_desktop_background", "desktopPath", "");
  std::vector<std::string> with_verb = kDesktopPart;
  // Inserting at end() - 1 puts the pair just before the properties item. The eight desktop
  // entries become ten and end in "-", the verb, "-", properties.
  with_verb.insert(with_verb.end() - 1, {"kelo-new-tile|新建 Kelo 格子", "-"});
  EXPECT_EQ(presenter->shown.back(), with_verb);
  // A folder's background is not the desktop's.
  menu("shell_menu_background", "folder", "");
  EXPECT_EQ(presenter->shown.back(), kFolderPart);
}

TEST_F(DesktopVerbMenu, ChoosingItMakesATileAtTheMenusPoint) {
  set_takeover(false);
  // One monitor with its origin at 0,0 contains the menu's point 300,200 with room to spare: a 400
  // by 300 tile placed there ends at 700,500.
  set_monitors(Json::parse(R"([{"x":0,"y":0,"width":1920,"height":1080,"primary":true}])"));
  write_text(host::desktop_verb_entry_path(), host::desktop_verb_entry("/usr/bin/kelo"));
  EXPECT_EQ(menu("shell_menu_desktop_background", "desktopPath", "kelo-new-tile", 300, 200),
            (Json{{"shown", true}, {"invoked", true}, {"mutating", true}}));
  // The menu command itself only leaves the request file. The tile appears after the next step,
  // where the test takes the request by hand instead of waiting for a poller.
  ASSERT_TRUE(fs::exists(pending_new_tile_path()));

  take_new_tile_request(bridge.app(), core::now_ms());
  const Json doc = Json::parse(read_text(data / "boards" / "desktop.json"));
  ASSERT_EQ(doc["tiles"].size(), 1u);
  // The id is not known in advance, so it is read from the single tile and then used to find that
  // tile's rectangle in the layout.
  const std::string id = doc["tiles"][0]["id"];
  EXPECT_EQ(doc["layouts"]["desktop"][id], (Json{{"x", 300}, {"y", 200}, {"w", 400}, {"h", 300}}));
}

}  // namespace
}  // namespace kelo::desktop::testing
