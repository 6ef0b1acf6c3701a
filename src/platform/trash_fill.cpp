#include "platform/trash_fill.hpp"

#include "core/dir_stream.hpp"
#include "platform/paths.hpp"

namespace kelo::platform {

bool home_trash_has_items() {
  // data_dir() is the XDG data home joined with the program's folder; the trash lives beside that folder.
  const auto files = data_dir().parent_path() / "Trash" / "files";
  auto dir = core::DirStream::open(files.string());
  return dir && dir->next() != nullptr;
}

}  // namespace kelo::platform
