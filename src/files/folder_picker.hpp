#pragma once
// The folder chooser that a page opens, modal to the page's own window.
#include <expected>
#include <functional>
#include <string>

namespace kelo::files {

// The native host answers, on the UI thread, the GtkWindow that shows the page of a window label, or nullptr
// when that window has none. Until it is set the chooser has no parent window.
using FolderPickerParentLookup = std::function<void*(const std::string& label)>;
void set_folder_picker_parent_lookup(FolderPickerParentLookup lookup);

// Waits for the user's choice: call it off the UI thread. The chosen folder's path, or the error text;
// cancelling is an error too.
std::expected<std::string, std::string> pick_folder(const std::string& label, const std::string& title);

}  // namespace kelo::files
