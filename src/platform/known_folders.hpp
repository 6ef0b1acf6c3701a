#pragma once
// The user's folders as the XDG user-dirs file names them. Read by our own parser on every call: GLib keeps
// the first answer for the life of the process, so a folder the user moves later would never be seen.
#include <optional>
#include <string>
#include <string_view>

namespace kelo::platform {

struct UserDirs {
  std::optional<std::string> desktop;
  std::optional<std::string> download;
  std::optional<std::string> documents;
  std::optional<std::string> pictures;
  std::optional<std::string> music;
  std::optional<std::string> videos;
};

// The entries of a user-dirs.dirs text: XDG_xxx_DIR="$HOME/yyy" or XDG_xxx_DIR="/yyy", shell-quoted; anything
// else (a relative path, a line that is not an assignment) is ignored.
UserDirs parse_user_dirs(std::string_view text, const std::string& home);

// $XDG_CONFIG_HOME/user-dirs.dirs; a desktop without an entry is $HOME/Desktop as the XDG rules say, and
// the other folders without one are xdg-user-dirs' defaults ($HOME/Downloads, …) when those folders exist.
UserDirs user_dirs();

}  // namespace kelo::platform
