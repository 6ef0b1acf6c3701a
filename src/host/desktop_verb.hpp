#pragma once
// The "新建 Kelo 格子" verb: an application entry that starts Kelo with "--new-tile-at".
#include <filesystem>
#include <string>

namespace kelo::fw {
class App;
}

namespace kelo::host {

// $XDG_DATA_HOME/applications/kelo-new-tile.desktop
std::filesystem::path desktop_verb_entry_path();
std::string desktop_verb_entry(const std::filesystem::path& program);

// Writes the entry on every start of a first instance; a failure is printed as one line on standard error.
void register_desktop_verb();

// Puts the verb on the desktop background menu of the program's own shell menus while its entry exists;
// choosing it asks for a tile at the menu's point, as a start with "--new-tile-at" asks at the cursor.
void offer_desktop_verb(fw::App& app);

}  // namespace kelo::host
