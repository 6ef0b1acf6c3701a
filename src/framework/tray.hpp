#pragma once
// The tray icon and its menu. On a desktop with a StatusNotifier host it is an AppIndicator; without a
// display or session bus there is no icon, which is not a failure.
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace kelo::fw {

struct TrayItem {
  std::string id;  // empty for a separator
  std::string label;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<TrayItem> items;
  std::function<void(const std::string& item_id)> on_menu;
  // The icon's primary action. AppIndicators open their menu on a left click, so the primary action is bound
  // to the middle click (the indicator's secondary activation) there.
  std::function<void()> on_activate;
};

// Builds the tray once, on the UI thread; answers the error of the step that failed.
std::expected<void, std::string> build_tray(TrayOptions options);

// Whether a tray icon is shown (a StatusNotifier host took it).
bool tray_shown();

// Test hook (KELO_TEST_HOOKS=1 only): acts as if the item was chosen, or the icon activated for "activate".
void trigger_tray(const std::string& item_id);

}  // namespace kelo::fw
