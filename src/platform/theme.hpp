#pragma once

namespace kelo::platform {

// Whether the desktop prefers a dark colour scheme (GNOME's color-scheme setting, else GTK's dark-theme
// preference). Never fails: unknown means light.
bool theme_is_dark();

}  // namespace kelo::platform
