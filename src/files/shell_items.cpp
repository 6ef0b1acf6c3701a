/*
 * Opens a fixed set of desktop places from keys that start with "::". open_shell_item checks the
 * form of the key, open_item maps it to a location, a folder or the settings page, and a failure
 * travels back as text that gets a prefix on the way out. A well-formed key that open_item does
 * not know fails with the ENOENT text.
 */
#include "files/shell_items.hpp"

#include <cerrno>
#include <utility>

#include "core/errors.hpp"
#include "platform/default_apps.hpp"
#include "platform/display.hpp"
#include "platform/paths.hpp"
#include "platform/settings_pages.hpp"

namespace kelo::files {

namespace {

// Keeps only the text of a failure; its no_display flag is lost, so decide on that flag before
// calling this.
std::expected<void, std::string> reason_of(std::expected<void, platform::OpenFailure> done) {
  if (!done) return std::unexpected(std::move(done.error().text));
  return {};
}

// A location of the desktop's virtual file system, which only the file manager can show when no handler of
// its own is registered.
std::expected<void, std::string> open_location(const std::string& uri) {
  auto opened = platform::open_uri(uri, {});
  // With no display the file manager is not tried. If it is tried and fails too, the caller still
  // gets the reason of the first attempt.
  if (opened || opened.error().no_display) return reason_of(std::move(opened));
  if (platform::show_folder(uri)) return {};
  return reason_of(std::move(opened));
}

std::expected<void, std::string> open_item(std::string_view key) {
  if (key == "::trash") return open_location("trash:///");
  if (key == "::network") return open_location("network:///");
  if (key == "::computer") {
    // Falls back to showing "/"; if that fails as well, the reason given is the fallback's.
    if (platform::open_uri("computer:///", {})) return {};
    return reason_of(platform::show_folder(platform::file_uri("/")));
  }
  if (key == "::home") {
    const auto home = platform::home_dir();
    if (home.empty()) return std::unexpected(core::os_error_text(ENOENT));
    return reason_of(platform::show_folder(platform::file_uri(home.string())));
  }
  if (key == "::settings") {
    // Asked first so that a missing display is reported with its own reason instead of an errno
    // text.
    if (auto reason = platform::no_display_for_apps()) return std::unexpected(*reason);
    if (auto opened = platform::open_settings_page(platform::SettingsPage::Overview); !opened)
      return std::unexpected(core::os_error_text(opened.error()));
    return {};
  }
  return std::unexpected(core::os_error_text(ENOENT));
}

}  // namespace

bool is_valid_shell_item_key(std::string_view key) {
  // The limits count bytes. A bare "::" passes here and is turned down by open_item.
  if (key.size() < 2 || key.size() > 260 || !key.starts_with("::")) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto b = static_cast<unsigned char>(key[i]);
    if (b < 0x20 || b == 0x7F) return false;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (b == 0xC2 && i + 1 < key.size()) {
      // C2 85 is refused as a control character, while C2 A0 passes.
      const auto next = static_cast<unsigned char>(key[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

std::expected<void, std::string> open_shell_item(const std::string& key) {
  if (!is_valid_shell_item_key(key)) return std::unexpected("不是有效的 shell 项目标识");
  if (auto opened = open_item(key); !opened) return std::unexpected("无法打开 shell 项目：" + opened.error());
  return {};
}

}  // namespace kelo::files
