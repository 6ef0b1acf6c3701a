#include "platform/trash_fill.hpp"

#include <dirent.h>
#include <cstring>

#include "platform/paths.hpp"

namespace kelo::platform {

bool home_trash_has_items() {
  // data_dir() is the XDG data home joined with the program's folder; the trash lives beside that folder.
  const auto files = data_dir().parent_path() / "Trash" / "files";
  DIR* dir = ::opendir(files.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace kelo::platform
