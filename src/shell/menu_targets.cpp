/*
 * Turns the strings of a menu or Properties request into checked items and keeps those that share
 * a parent folder. parse_target builds each item, parent_id identifies its folder, and
 * resolve_targets compares that with the first item's. The first item decides: its failure ends
 * the call, while a later one that fails is dropped.
 */
#include "shell/menu_targets.hpp"

#include <sys/stat.h>

#include <optional>
#include <utility>

#include "files/path_check.hpp"
#include "platform/default_apps.hpp"
#include "platform/paths.hpp"

namespace kelo::shell {
namespace {

// Device and inode identify a folder, so two spellings of it, one through a link perhaps, compare
// equal. Virtual items share one value that no real folder equals, as is_virtual differs.
struct ParentId {
  bool is_virtual = false;
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const ParentId&) const = default;
};

std::optional<MenuTarget> virtual_target(const std::string& key) {
  MenuTarget target{key, true, false, {}};
  if (key == "::trash") {
    target.uri = "trash:///";
  } else if (key == "::computer") {
    target.uri = "computer:///";
  } else if (key == "::network") {
    target.uri = "network:///";
  } else if (key == "::home") {
    target.uri = platform::file_uri(platform::home_dir().string());
  } else if (key != "::settings") {
    // An unknown key is no target, whereas "::settings" passes with an empty uri.
    return std::nullopt;
  }
  return target;
}

std::string without_trailing_slashes(std::string path) {
  // Stopping at one character keeps the root "/" from becoming empty.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  // "/a/b" gives "/a"; "/a" and "/" both give "/".
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::optional<MenuTarget> parse_target(const std::string& path) {
  if (path.starts_with("::")) return virtual_target(path);
  struct stat own {};
  if (files::path_refusal(path) || ::lstat(path.c_str(), &own) != 0) return std::nullopt;
  struct stat followed {};
  // A link to nothing cannot be followed, so its own record decides and it counts as no folder.
  const bool is_dir = ::stat(path.c_str(), &followed) == 0 ? S_ISDIR(followed.st_mode) : S_ISDIR(own.st_mode);
  return MenuTarget{path, false, is_dir, platform::file_uri(without_trailing_slashes(path))};
}

std::optional<ParentId> parent_id(const MenuTarget& target) {
  if (target.is_virtual) return ParentId{true};
  struct stat parent {};
  // Slashes are stripped first, or "/a/b/" would name "/a/b" as its own parent.
  if (::stat(parent_of(without_trailing_slashes(target.path)).c_str(), &parent) != 0 ||
      !S_ISDIR(parent.st_mode))
    return std::nullopt;
  return ParentId{false, parent.st_dev, parent.st_ino};
}

}  // namespace

std::expected<TargetSet, TargetFailure> resolve_targets(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::unexpected(TargetFailure::Unparsed);
  auto first = parse_target(paths.front());
  if (!first) return std::unexpected(TargetFailure::Unparsed);
  const auto first_parent = parent_id(*first);
  if (!first_parent) return std::unexpected(TargetFailure::NoParent);

  TargetSet set;
  set.items.push_back(std::move(*first));
  for (std::size_t i = 1; i < paths.size(); ++i) {
    auto target = parse_target(paths[i]);
    if (!target) continue;
    const auto parent = parent_id(*target);
    if (!parent) continue;
    if (*parent != *first_parent) {
      set.other_parents = true;
      continue;
    }
    set.items.push_back(std::move(*target));
  }
  return set;
}

}  // namespace kelo::shell
