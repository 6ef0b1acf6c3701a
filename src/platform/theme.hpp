#pragma once
// The desktop's light or dark preference, which picks the background a window shows before its page paints
// and the look of the pages and of GTK's own widgets.
namespace kelo::platform {

// True only when the desktop's colour scheme is known to prefer dark; never fails.
bool theme_is_dark();

// From now on GTK's dark-theme preference, which the web views' prefers-color-scheme follows, is the
// desktop's colour scheme, and follows each change of it, so that the pages and the host read one setting.
// Needs GTK initialised; call once, on the UI thread.
void follow_colour_scheme();

}  // namespace kelo::platform
