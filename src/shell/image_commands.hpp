#pragma once
// The image cache's commands: thumbnails of pictures, icons of files and shell items, and the prune.
#include "framework/ipc.hpp"

namespace kelo::shell {

fw::CommandResult get_thumbnail(fw::Invocation& inv);
fw::CommandResult shell_icon(fw::Invocation& inv);
fw::CommandResult shell_item_icon(fw::Invocation& inv);
fw::CommandResult prune_thumbnails(fw::Invocation& inv);

}  // namespace kelo::shell
