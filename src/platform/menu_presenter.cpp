/*
 * Holds the two menu presenters that need no display, and the JSON form of a menu. The scripted
 * one logs the request, searches the item tree by its rule and reports the result before present
 * returns. The other refuses each request and drops the callback uncalled.
 */
#include "platform/menu_presenter.hpp"

#include <fstream>
#include <string_view>
#include <utility>

#include "core/json.hpp"

namespace kelo::platform {
namespace {

class NoMenuPresenter final : public MenuPresenter {
 public:
  bool present(const std::vector<PopupItem>&, const PopupRequest&, Chosen) override { return false; }
};

// Recurses into submenus. A separator carries only its own flag, and "submenu" is written only
// when there are children, so a reader must treat both as optional.
core::OrderedJson item_json(const PopupItem& item) {
  core::OrderedJson j = core::OrderedJson::object();
  if (item.separator) {
    j["separator"] = true;
    return j;
  }
  j["id"] = item.id;
  j["key"] = item.key;
  j["label"] = item.label;
  j["disabled"] = item.disabled;
  j["checked"] = item.checked;
  j["radio"] = item.radio;
  if (!item.submenu.empty()) {
    core::OrderedJson children = core::OrderedJson::array();
    for (const auto& child : item.submenu)
      children.push_back(item_json(child));
    j["submenu"] = std::move(children);
  }
  return j;
}

// Depth first, an item before its children. Any field but "key" compares labels, so callers check
// the field first. The result points into items and is valid only as long as they are.
const PopupItem* find_item(const std::vector<PopupItem>& items, std::string_view field,
                           std::string_view value) {
  for (const auto& item : items) {
    if (item.separator) continue;
    if ((field == "key" ? item.key : item.label) == value) return &item;
    if (const auto* found = find_item(item.submenu, field, value)) return found;
  }
  return nullptr;
}

class ScriptedMenuPresenter final : public MenuPresenter {
 public:
  ScriptedMenuPresenter(std::string rule, std::string log_path)
      : rule_(std::move(rule)), log_path_(std::move(log_path)) {}

  bool present(const std::vector<PopupItem>& items, const PopupRequest& request, Chosen done) override {
    if (!log_path_.empty()) {
      core::OrderedJson line = core::OrderedJson::object();
      line["x"] = request.x;
      line["y"] = request.y;
      // Parsed back from text so that the log line holds a nested array and not a quoted string.
      line["items"] = core::parse_json_ordered(popup_items_json(items)).value_or(core::OrderedJson::array());
      // The temporary stream closes at the end of this statement, so the line is written out
      // before done runs.
      std::ofstream(log_path_, std::ios::app) << core::to_compact_json(line) << '\n';
    }
    done(pick(items));
    return true;
  }

 private:
  // Only the first colon splits the rule: "label:a:b" looks for the label "a:b". The first match
  // is final: if it is disabled or opens a submenu the answer is 0, even when a later item would
  // match too.
  std::uint32_t pick(const std::vector<PopupItem>& items) const {
    const auto colon = rule_.find(':');
    if (colon == std::string::npos) return 0;
    const std::string_view field = std::string_view(rule_).substr(0, colon);
    if (field != "key" && field != "label") return 0;
    const PopupItem* item = find_item(items, field, std::string_view(rule_).substr(colon + 1));
    if (!item || item->disabled || !item->submenu.empty()) return 0;
    return item->id;
  }

  std::string rule_;
  std::string log_path_;
};

}  // namespace

std::string popup_items_json(const std::vector<PopupItem>& items) {
  core::OrderedJson j = core::OrderedJson::array();
  for (const auto& item : items)
    j.push_back(item_json(item));
  return core::to_compact_json(j);
}

std::unique_ptr<MenuPresenter> make_no_menu_presenter() {
  return std::make_unique<NoMenuPresenter>();
}

std::unique_ptr<MenuPresenter> make_scripted_menu_presenter(std::string rule, std::string log_path) {
  return std::make_unique<ScriptedMenuPresenter>(std::move(rule), std::move(log_path));
}

}  // namespace kelo::platform
