#pragma once
// The main window: its options, the bring-up the tray and the setup step share, and the page-load reveal.
#include "framework/windows.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::host {

// Label "main", page "index.html", title "Kelo", 1400 × 900 (at least 900 × 560), frameless, hidden, in the
// page's own background colour for the desktop's colour scheme.
fw::WindowOptions main_window_options(bool dark);

// Shows, un-minimises and focuses window "main"; nothing when there is none.
void focus_main_window(fw::App& app);

// The page-load hook: a finished load shows the main window, unless a launch switch keeps it hidden.
void reveal_main_window_on_load(fw::App& app, fw::Window& window, bool finished);

// A later start asked the running one to come forward: a hidden main window stays hidden while the tray can
// bring it back; without a tray it is shown, or it could never come back.
void hand_over_to_main_window(fw::App& app, bool tray_available);

}  // namespace kelo::host
