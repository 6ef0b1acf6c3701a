#pragma once
// The desktop's virtual items (the trash, the computer, the home folder, the network, the settings), opened
// by the keys that the desktop layer gives them. A key only ever selects a row of a fixed table.
#include <expected>
#include <string>
#include <string_view>

namespace kelo::files {

// 2 to 260 bytes, beginning with "::", without control characters (C0, DEL and C1).
bool is_valid_shell_item_key(std::string_view key);

std::expected<void, std::string> open_shell_item(const std::string& key);

}  // namespace kelo::files
