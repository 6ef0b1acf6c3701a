#pragma once
// Taking the desktop over and giving it back: the desktop window, the hidden shell icon list and the
// watchers that live as long as the window.
#include <expected>
#include <string>

namespace kelo::fw {
class App;
}

namespace kelo::desktop {

// True: the desktop window exists (created, or there already and brought back). False: the take-over
// setting is off or the desktop board cannot be read or holds no tile. Runs wholly on the UI thread (posted
// there and awaited from any other thread), which also keeps concurrent openings apart.
std::expected<bool, std::string> open_desktop_layer(fw::App& app);

// Destroys the desktop window, when there is one, on the UI thread; its destroy handler has given the desktop
// back when this returns.
std::expected<void, std::string> close_desktop_layer(fw::App& app);

bool desktop_window_exists(fw::App& app);

}  // namespace kelo::desktop
