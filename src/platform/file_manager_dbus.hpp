#pragma once
// The desktop's file manager on the session bus (org.freedesktop.FileManager1).
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace kelo::platform {

// Why a call failed, and a Chinese description of it (core::glib_error_text) followed by the D-Bus error name
// in parentheses when there is one; empty where GLib gave no reason beyond the failure itself.
struct FileManagerError {
  enum class Cause {
    NoDisplay,      // no display to show a window on (text is platform::no_display_for_apps's reason)
    NoBus,          // no session bus to reach
    NoFileManager,  // nobody on the bus offers the call
    Failed,         // the file manager took the call and failed it, or did not answer in time
  };
  Cause cause = Cause::Failed;
  std::string text;
};
using FileManagerDone = std::function<void(std::expected<void, FileManagerError>)>;

// ShowItemProperties(uris, "") without waiting on the UI loop; done runs exactly once on the UI thread.
void show_item_properties(const std::vector<std::string>& uris, FileManagerDone done);

}  // namespace kelo::platform
