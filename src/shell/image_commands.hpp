#pragma once
// The image cache's commands: thumbnails of pictures, icons of files and shell items, and the prune.
#include "framework/ipc.hpp"

namespace kelo::shell {

fw::CommandResult cmd_get_thumbnail(fw::Invocation& inv);
fw::CommandResult cmd_shell_icon(fw::Invocation& inv);
fw::CommandResult cmd_shell_item_icon(fw::Invocation& inv);
fw::CommandResult cmd_prune_thumbnails(fw::Invocation& inv);

}  // namespace kelo::shell
