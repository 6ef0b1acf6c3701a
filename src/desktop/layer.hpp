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

// Whether this run may show the desktop layer from its start: the take-over setting is on and the desktop
// board holds a tile (or earlier desktop member boards are waiting to become tiles). Reads the files alone,
// so that start-up can ask before any state exists.
bool desktop_layer_may_open_at_start();

}  // namespace kelo::desktop
