/*
 * Reads and changes the emulated shell desktop's icons, flags and settings, and shapes the results
 * as JSON for the page. Operations on the view first obtain its generation through
 * get_desktop_folder_view(), then read it against a screen from view_screen(); a move passes on
 * the same generation and screen it was read with. Plain settings such as HideIcons bypass the
 * view and are read or written by name. Errors from the platform come back as text with a prefix
 * that tells which step failed.
 */
#include "desktop/desktop_icons.hpp"

#include <unistd.h>
#include <algorithm>
#include <map>

#include "desktop/monitor_set.hpp"
#include "framework/args.hpp"
#include "platform/pointer.hpp"
#include "platform/shell_desktop_emu.hpp"
#include "platform/shell_desktop_view.hpp"
#include "platform/trash_fill.hpp"

namespace kelo::desktop {

namespace {

// New items go on the primary monitor's work area, on a grid of its scale; monitors are read here, never
// under the emulation's lock.
platform::ViewScreen view_screen() {
  // The area falls back in steps: the primary work area, then the shown monitor's own work area,
  // then its whole rectangle. When no monitors can be read, a 1920 × 1080 screen at scale 1.0
  // stands in, so callers need no error path.
  if (auto monitors = desktop_monitors(); monitors && !monitors->empty()) {
    const MonitorInfo* primary = primary_monitor(*monitors);
    const MonitorInfo& shown = primary ? *primary : monitors->front();
    if (auto work = primary_work_area(*monitors)) return {*work, shown.scale};
    return {shown.work_area.value_or(platform::ScreenRect{shown.x, shown.y, shown.width, shown.height}),
            shown.scale};
  }
  return {{0, 0, 1920, 1080}, 1.0};
}

std::expected<platform::ViewReading, std::string> read_view(const DesktopFolderView& view,
                                                            const platform::ViewScreen& screen) {
  return platform::shell_view_read(view.generation, screen);
}

core::OrderedJson spacing_json(const std::optional<std::pair<std::int32_t, std::int32_t>>& spacing) {
  if (!spacing) return nullptr;
  return core::OrderedJson::array({spacing->first, spacing->second});
}

std::optional<std::string> take_i32(const core::Json& v, std::int32_t& out) {
  return fw::convert_arg(v, out);
}

}  // namespace

// Answers the error text, or nullopt on success. The three fields are checked for presence before
// any is converted, but a failed conversion can leave out partly filled.
std::optional<std::string> convert_arg(const core::Json& v, DesktopIcon& out) {
  if (!v.is_object()) return fw::invalid_type(v, "struct DesktopIcon");
  for (const char* key : {"path", "x", "y"})
    if (!v.contains(key)) return "missing field `" + std::string(key) + "`";
  if (auto e = fw::convert_arg(v.at("path"), out.path)) return e;
  if (auto e = take_i32(v.at("x"), out.x)) return e;
  if (auto e = take_i32(v.at("y"), out.y)) return e;
  return std::nullopt;
}

std::string icon_key(std::string_view path) {
  std::string text(path);
  // A "\" is a character of a Linux name: only the "/" separators are collapsed and trimmed.
  auto last = std::unique(text.begin(), text.end(), [](char a, char b) { return a == '/' && b == '/'; });
  text.erase(last, text.end());
  // The root keeps its one separator; any other folder loses its trailing one.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::expected<DesktopFolderView, std::string> get_desktop_folder_view() {
  auto generation = platform::shell_view_generation();
  if (!generation) return std::unexpected("找不到桌面 Shell 窗口：" + generation.error());
  return DesktopFolderView{*generation};
}

std::expected<IconsRead, std::string> read_desktop_icons(const DesktopFolderView& view) {
  auto reading = read_view(view, view_screen());
  if (!reading) return std::unexpected("无法读取桌面图标数量：" + reading.error());
  IconsRead out;
  // Only virtual items are left out here; hidden ones stay in, unlike in
  // read_desktop_shell_items().
  for (const auto& item : reading->items)
    if (!item.is_virtual) out.icons.push_back({item.key, item.x, item.y});
  out.spacing = reading->spacing;
  out.auto_arrange = reading->flags.auto_arrange;
  return out;
}

core::OrderedJson snapshot_json(const IconsRead& icons) {
  core::OrderedJson list = core::OrderedJson::array();
  for (const auto& icon : icons.icons) {
    core::OrderedJson entry;
    entry["path"] = icon.path;
    entry["x"] = icon.x;
    entry["y"] = icon.y;
    list.push_back(std::move(entry));
  }
  core::OrderedJson out;
  out["icons"] = std::move(list);
  out["spacing"] = spacing_json(icons.spacing);
  out["auto_arrange"] = icons.auto_arrange;
  return out;
}

// Moves the requested icons that the view holds and answers the view's own keys for them, in the
// view's order. A request that matches nothing is no error: it is just absent from the answer,
// which is how a caller can tell.
std::expected<std::vector<std::string>, std::string> move_desktop_icons(
    const std::vector<DesktopIcon>& items) {
  if (items.empty()) return std::vector<std::string>{};
  auto view = get_desktop_folder_view();
  if (!view) return std::unexpected(view.error());
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> wanted;
  for (const auto& item : items)
    wanted.emplace(icon_key(item.path), std::pair{item.x, item.y});  // the first request for a key counts

  const auto work = view_screen();
  auto reading = read_view(*view, work);
  if (!reading) return std::unexpected("无法读取桌面图标数量：" + reading.error());
  std::vector<platform::ViewMove> moves;
  std::vector<std::string> names;
  // The index goes into the move, so it has to count the skipped virtual items too: with a virtual
  // item first, the first file is 1, not 0.
  for (std::size_t i = 0; i < reading->items.size(); ++i) {
    const auto& item = reading->items[i];
    if (item.is_virtual) continue;
    auto it = wanted.find(icon_key(item.key));
    if (it == wanted.end()) continue;
    moves.push_back({i, it->second.first, it->second.second});
    names.push_back(item.key);
    // Each request is used up by its first match, so no two items are sent to the same requested
    // place by one entry.
    wanted.erase(it);
  }
  if (!moves.empty()) {
    if (auto moved = platform::shell_view_move(view->generation, work, moves); !moved)
      return std::unexpected("无法移动桌面图标：" + moved.error());
  }
  return names;
}

std::expected<core::OrderedJson, std::string> read_desktop_shell_items() {
  auto view = get_desktop_folder_view();
  if (!view) return std::unexpected(view.error());
  auto reading = read_view(*view, view_screen());
  if (!reading) return std::unexpected("无法读取桌面项目数量：" + reading.error());
  core::OrderedJson list = core::OrderedJson::array();
  for (const auto& item : reading->items) {
    // Virtual items are kept and marked as such, since this list describes the desktop as shown
    // and not just its files.
    if (item.hidden) continue;
    core::OrderedJson entry;
    entry["key"] = item.key;
    entry["name"] = item.name;
    entry["is_virtual"] = item.is_virtual;
    entry["x"] = item.x;
    entry["y"] = item.y;
    list.push_back(std::move(entry));
  }
  return list;
}

// A missing value stays distinct from a stored 0, so that the caller picks the default.
std::optional<bool> read_hide_icons_setting() {
  auto value = platform::shell_value("HideIcons");
  if (!value) return std::nullopt;
  return *value != 0;
}

std::uint32_t read_desktop_icon_size_setting() {
  auto size = platform::shell_value("IconSize");
  // Both limits are included: 16 and 256 are taken as they are, while 15, 257 or a missing value
  // gives 48.
  return size && *size >= 16 && *size <= 256 ? *size : 48;
}

std::expected<core::OrderedJson, std::string> read_desktop_view_state() {
  auto view = get_desktop_folder_view();
  if (!view) return std::unexpected(view.error());
  // From here on a failed reading is not an error: spacing becomes null and both flags false,
  // while the settings below are still reported. Only a missing view fails the whole call.
  auto reading = read_view(*view, view_screen());
  core::OrderedJson out;
  out["spacing"] = reading ? spacing_json(reading->spacing) : nullptr;
  out["snap_to_grid"] = reading && reading->flags.snap_to_grid;
  out["auto_arrange"] = reading && reading->flags.auto_arrange;
  out["recycle_bin_non_empty"] = platform::home_trash_has_items();
  const auto confirm = platform::shell_value("ConfirmFileDelete");
  out["confirm_file_delete"] = confirm && *confirm != 0;
  // The setting says hide and the page wants show, so the value is inverted; a missing setting
  // means the icons show.
  out["show_desktop_icons"] = !read_hide_icons_setting().value_or(false);
  out["icon_size"] = read_desktop_icon_size_setting();
  return out;
}

std::expected<void, std::string> set_desktop_folder_flags(std::optional<bool> auto_arrange,
                                                          std::optional<bool> snap_to_grid) {
  auto view = get_desktop_folder_view();
  if (!view) return std::unexpected(view.error());
  // This follows the view lookup, so a call that changes nothing still fails when there is no
  // desktop view.
  if (!auto_arrange && !snap_to_grid) return {};
  if (auto set = platform::shell_view_set_flags(auto_arrange, snap_to_grid, view_screen()); !set)
    return std::unexpected("无法设置桌面文件夹标志：" + set.error());
  return {};
}

std::expected<void, std::string> write_hide_icons_setting(bool show) {
  // Stored inverted, to match read_hide_icons_setting(): showing the icons writes 0.
  if (auto written = platform::shell_set_value("HideIcons", show ? 0 : 1); !written)
    return std::unexpected("无法写入显示桌面图标设置（错误 " + std::to_string(written.error()) + "）");
  return {};
}

bool cursor_over_other_app() {
  const core::Json state = platform::shell_emu_read().value_or(core::Json::object());
  const core::Json* pointer = state.contains("pointer") ? &state["pointer"] : nullptr;
  // A boolean in the emulation's state decides alone, whether true or false; anything else there
  // falls through to the real pointer.
  if (pointer && pointer->is_object() && pointer->contains("over_other_app") &&
      (*pointer)["over_other_app"].is_boolean())
    return (*pointer)["over_other_app"].get<bool>();
  auto pid = platform::pointer_window_pid();
  // An unknown window, a process id of 0 and this process's own windows all answer false.
  return pid && *pid != 0 && *pid != ::getpid();
}

}  // namespace kelo::desktop
