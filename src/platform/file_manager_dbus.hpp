#pragma once
// The desktop's file manager on the session bus (org.freedesktop.FileManager1).
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace kelo::platform {

// The result of a call: nothing, or the bus's description of what failed followed by the D-Bus error name
// in parentheses when there is one.
using FileManagerDone = std::function<void(std::expected<void, std::string>)>;

// ShowItemProperties(uris, "") without waiting on the UI loop; done runs exactly once on the UI thread.
void show_item_properties(const std::vector<std::string>& uris, FileManagerDone done);

}  // namespace kelo::platform
