#pragma once
// The desktop's light or dark preference, which picks the background a window shows before its page paints.
namespace kelo::platform {

// True only when the desktop's colour scheme is known to prefer dark; never fails.
bool theme_is_dark();

}  // namespace kelo::platform
