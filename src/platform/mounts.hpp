#pragma once
// The mounted file systems a user sees as drives: those under /media, /run/media/$USER and /mnt.
#include <string>
#include <vector>

namespace kelo::platform {

// Mount paths in ascending byte order, each once.
std::vector<std::string> user_visible_mounts();

}  // namespace kelo::platform
