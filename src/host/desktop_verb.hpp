#pragma once
// The "新建 Kelo 格子" verb: an application entry that starts Kelo with "--new-tile-at".
#include <filesystem>
#include <string>

namespace kelo::host {

// $XDG_DATA_HOME/applications/kelo-new-tile.desktop
std::filesystem::path desktop_verb_entry_path();
std::string desktop_verb_entry(const std::filesystem::path& program);

// Writes the entry on every start of a first instance; a failure is printed as one line on standard error.
void register_desktop_verb();

}  // namespace kelo::host
