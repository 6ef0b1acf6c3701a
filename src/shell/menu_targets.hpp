#pragma once
// The items a menu or the Properties sheet acts on: paths that exist (links not followed) or the desktop's
// virtual items, kept together only when they share one parent folder.
#include <expected>
#include <string>
#include <vector>

namespace kelo::shell {

struct MenuTarget {
  std::string path;  // the path or the virtual item's key as given
  bool is_virtual = false;
  bool is_dir = false;  // links followed
  std::string uri;      // what the file manager is shown; empty when it can show nothing for the item
};

enum class TargetFailure { Unparsed, NoParent };

struct TargetSet {
  std::vector<MenuTarget> items;  // the first item, then every later one with the same parent
  bool other_parents = false;     // some later item had a parent folder of its own
};

// A path must be absolute and exist; the root folder is its own parent. The virtual items all count as
// children of the desktop. Later items that do not exist are left out.
std::expected<TargetSet, TargetFailure> resolve_targets(const std::vector<std::string>& paths);

}  // namespace kelo::shell
