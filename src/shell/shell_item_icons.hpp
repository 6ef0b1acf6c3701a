#pragma once
// The desktop's virtual items ("::trash", "::computer", …) and the theme icons that stand for them.
#include <optional>
#include <string>
#include <string_view>

namespace kelo::shell {

// The theme icon name of a virtual item's key (letter case ignored, as parsing names do); nothing for a key
// that names no virtual item. The trash's icon follows whether the trash holds anything.
std::optional<std::string> shell_item_icon_name(std::string_view key);

}  // namespace kelo::shell
