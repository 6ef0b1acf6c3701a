/*
 * Maps a settings page to the command lines that show it on GNOME, KDE Plasma and Xfce, and starts
 * the first whose program is found. The session's desktop names only decide the order: every
 * desktop stays in the list, so an unknown session still falls back to what is installed.
 */
#include "platform/settings_pages.hpp"

#include <cerrno>
#include <cstdlib>

namespace kelo::platform {

namespace {

enum class Desktop { Gnome, Kde, Xfce };

constexpr Desktop kAllDesktops[] = {Desktop::Gnome, Desktop::Kde, Desktop::Xfce};

std::vector<Argv> commands_of(Desktop desktop, SettingsPage page) {
  if (page == SettingsPage::Overview) {
    switch (desktop) {
      case Desktop::Gnome:
        return {{"gnome-control-center"}};
      case Desktop::Kde:
        return {{"systemsettings"}, {"systemsettings5"}};
      case Desktop::Xfce:
        return {{"xfce4-settings-manager"}};
    }
    return {};
  }
  const bool display = page == SettingsPage::Display;
  switch (desktop) {
    case Desktop::Gnome:
      // The background panel is where GNOME keeps its appearance settings.
      return {{"gnome-control-center", display ? "display" : "background"}};
    case Desktop::Kde: {
      const std::string module = display ? "kcm_kscreen" : "kcm_lookandfeel";
      // The order is the order of preference: the Plasma 6 module launcher, the Plasma 5 one, then
      // the full settings program opened at the module.
      return {{"kcmshell6", module}, {"kcmshell5", module}, {"systemsettings", module}};
    }
    case Desktop::Xfce:
      return {{display ? "xfce4-display-settings" : "xfce4-appearance-settings"}};
  }
  return {};
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Leaves out untouched when the name is unknown, so the result must be tested before out is used.
bool desktop_named(std::string_view name, Desktop& out) {
  if (ascii_iequals(name, "GNOME") || ascii_iequals(name, "Unity")) {
    out = Desktop::Gnome;
  } else if (ascii_iequals(name, "KDE")) {
    out = Desktop::Kde;
  } else if (ascii_iequals(name, "XFCE")) {
    out = Desktop::Xfce;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::vector<Argv> settings_page_commands(SettingsPage page, std::string_view current_desktop) {
  std::vector<Desktop> order;
  auto add = [&order](Desktop d) {
    for (Desktop have : order)
      if (have == d) return;
    order.push_back(d);
  };
  // For "ubuntu:GNOME" the first name is skipped and Gnome is added; the loop over kAllDesktops
  // then appends Kde and Xfce, and add drops the second Gnome. Without a colon, substr takes the
  // whole rest and the loop ends.
  while (!current_desktop.empty()) {
    const auto colon = current_desktop.find(':');
    Desktop d{};
    if (desktop_named(current_desktop.substr(0, colon), d)) add(d);
    current_desktop =
        colon == std::string_view::npos ? std::string_view() : current_desktop.substr(colon + 1);
  }
  for (Desktop d : kAllDesktops)
    add(d);
  std::vector<Argv> out;
  for (Desktop d : order)
    for (auto& argv : commands_of(d, page))
      out.push_back(std::move(argv));
  return out;
}

std::expected<void, int> open_settings_page(SettingsPage page) {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const char* path = std::getenv("PATH");
  for (const auto& argv : settings_page_commands(page, desktop ? desktop : "")) {
    const std::string program = find_on_path(argv[0], path ? path : "");
    if (program.empty()) continue;
    // Only a program that is not found moves on to the next candidate; a failed start is returned
    // at once. argv[0] stays the bare name while program is the path found.
    return spawn_detached(program, argv);
  }
  return std::unexpected(ENOENT);
}

}  // namespace kelo::platform
