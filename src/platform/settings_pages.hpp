#pragma once
// Pages of the desktop's own settings program: GNOME, KDE Plasma or Xfce, whichever the session runs or,
// failing that, whichever is installed.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spawn.hpp"

namespace kelo::platform {

// Overview is the settings program's own start page.
enum class SettingsPage { Display, Personalization, Overview };

// The programs that show the page, in the order they are tried: the desktops named in current_desktop
// (XDG_CURRENT_DESKTOP, colon-separated) first, then the others. argv[0] is a bare program name.
std::vector<Argv> settings_page_commands(SettingsPage page, std::string_view current_desktop);

// Starts the first program of settings_page_commands found on PATH, without a shell and without waiting for
// it. ENOENT when none is installed, else the errno of a failed start.
std::expected<void, int> open_settings_page(SettingsPage page);

}  // namespace kelo::platform
