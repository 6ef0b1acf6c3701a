#pragma once
// Popping up a context menu and telling which of its items was chosen. The GTK one shows a real menu; without
// a display there is none to show; the test one logs what it was given and picks by a rule.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace kelo::platform {

struct PopupItem {
  bool separator = false;
  std::uint32_t id = 0;  // what the menu reports when this item is chosen; 0 reports nothing
  std::string label;     // "&" marks the access key, a tab comes before a shortcut text
  bool disabled = false;
  bool checked = false;
  bool radio = false;
  std::vector<PopupItem> submenu;  // not empty: the item only opens these
  std::string key;                 // the item's verb or own id, for logs and test picks; never shown
};

struct PopupRequest {
  GtkWindow* owner = nullptr;  // the window the menu belongs to; null when there is none
  std::int32_t x = 0;          // screen position in physical pixels; the menu opens there, downward where
  std::int32_t y = 0;          // it fits
};

class MenuPresenter {
 public:
  // The chosen item's id, 0 when the menu was closed without a choice.
  using Chosen = std::function<void(std::uint32_t)>;

  virtual ~MenuPresenter() = default;
  // False when no menu can be shown here; done is then never called. Otherwise done is called exactly once
  // on the UI thread, after the menu has closed.
  virtual bool present(const std::vector<PopupItem>& items, const PopupRequest& request, Chosen done) = 0;
};

// Shows nothing: browser mode, where the page draws its own menus.
std::unique_ptr<MenuPresenter> make_no_menu_presenter();

// Writes each menu as one JSON line to log_path (when not empty) and chooses at once by rule: "" or "none"
// closes the menu, "key:K" takes the first item whose key is K, "label:L" the first whose label is L
// (depth first, submenus included). A disabled item cannot be chosen: picking one reports nothing.
std::unique_ptr<MenuPresenter> make_scripted_menu_presenter(std::string rule, std::string log_path);

// The items as JSON text, the form the scripted presenter logs.
std::string popup_items_json(const std::vector<PopupItem>& items);

// Needs GTK initialised on a display.
std::unique_ptr<MenuPresenter> make_gtk_menu_presenter();
// GTK's when GTK has a default display, else the one that shows nothing. Call on the UI thread.
std::unique_ptr<MenuPresenter> make_menu_presenter();

}  // namespace kelo::platform
