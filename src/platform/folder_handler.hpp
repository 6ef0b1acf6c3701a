#pragma once
// The desktop's own file manager: the program the desktop opens folders with.
#include <optional>
#include <string>

namespace kelo::platform {

// The file name of the default folder handler's executable ("inode/directory"); nothing when none is set.
std::optional<std::string> folder_handler_executable_name();

}  // namespace kelo::platform
