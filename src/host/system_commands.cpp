// Requests of the page handed straight to the desktop session: emptying the trash, opening a settings page.
#include "host/system_commands.hpp"

#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "framework/args.hpp"
#include "platform/display.hpp"
#include "platform/settings_pages.hpp"
#include "platform/trash_empty.hpp"

namespace kelo::host {

namespace {

struct KnownSettingsPage {
  std::string_view name;
  std::string_view shown;  // the name the page's error text gives the page
  platform::SettingsPage page;
};

// The names the command accepts: a row added here is enough to offer another page, and its shown
// text appears only in failures.
constexpr KnownSettingsPage kSettingsPages[] = {
    {"personalization", "桌面的个性化设置", platform::SettingsPage::Personalization},
    {"display", "桌面的显示设置", platform::SettingsPage::Display},
};

}  // namespace

fw::CommandResult cmd_empty_recycle_bin(fw::Invocation&) {
  // A failure carries the system's text for the error code to the page; success answers null.
  if (auto emptied = platform::empty_trash_folders(platform::trash_folders()); !emptied)
    return std::unexpected("清空回收站失败：" + core::os_error_text(emptied.error()));
  return nullptr;
}

fw::CommandResult cmd_open_windows_settings(fw::Invocation& inv) {
  fw::Args args(inv);
  const auto page = args.req<std::string>("page");
  if (!args) return args.failure();
  for (const auto& known : kSettingsPages) {
    if (known.name != page) continue;
    // Asked only after the name matched, so an unknown page is reported as unknown even when there
    // is no display.
    if (auto reason = platform::no_display_for_apps())
      return std::unexpected("无法打开" + std::string(known.shown) + "：" + *reason);
    // This failure has only a number to report, so the text carries the code itself, unlike the
    // display's ready-made reason above.
    if (auto opened = platform::open_settings_page(known.page); !opened)
      return std::unexpected("无法打开" + std::string(known.shown) + "（错误 " +
                             std::to_string(opened.error()) + "）");
    return nullptr;
  }
  // Reached only when no row matched, since a matching row returns in each case.
  return std::unexpected("未知的系统设置页：" + page);
}

}  // namespace kelo::host
