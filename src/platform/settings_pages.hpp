#pragma once
// Pages of the desktop's own settings program: GNOME, KDE Plasma or Xfce, whichever the session runs or,
// failing that, whichever is installed.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::platform {

enum class SettingsPage { Display, Personalization };

using Argv = std::vector<std::string>;

// The programs that show the page, in the order they are tried: the desktops named in current_desktop
// (XDG_CURRENT_DESKTOP, colon-separated) first, then the others. argv[0] is a bare program name.
std::vector<Argv> settings_page_commands(SettingsPage page, std::string_view current_desktop);

// argv[0] found in a folder of PATH (absolute folders only), or an empty path.
std::string find_on_path(std::string_view program, std::string_view path_variable);

// Starts the first program of settings_page_commands found on PATH, without a shell and without waiting for
// it. ENOENT when none is installed, else the errno of a failed start.
std::expected<void, int> open_settings_page(SettingsPage page);

}  // namespace kelo::platform
