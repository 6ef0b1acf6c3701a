#pragma once
// Moving items to the freedesktop Trash (the home trash, or the trash folder of the item's own file system).
#include <expected>
#include <string>
#include <vector>

namespace kelo::platform {

enum class TrashErrorKind {
  General,       // a failure with a description only
  System,        // a failure with an errno code
  Root,          // a path without a parent
  Inaccessible,  // the item cannot be reached
  NotCanonical,  // a path that is not absolute, or whose folder cannot be resolved
  Other,
};

struct TrashError {
  TrashErrorKind kind = TrashErrorKind::Other;
  int code = 0;  // errno, for System; EOPNOTSUPP when the item's file system has no usable trash
  std::string description;
};

// Every path must be absolute with a last component other than "." or ".."; all are checked and their folders
// resolved before the first is moved. Moves in order and stops at the first failure, whose error it answers;
// items moved before it stay in the trash.
std::expected<void, TrashError> move_to_trash(const std::vector<std::string>& paths);

}  // namespace kelo::platform
