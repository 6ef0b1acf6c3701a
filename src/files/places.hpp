#pragma once
// The places a pane starts from: the home folder and the drives, and the user's known folders.
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace kelo::files {

struct RootEntry {
  std::string name;
  std::string path;
  std::string kind;  // "home" or "drive"
};

struct KnownDirs {
  std::string home;  // "." when there is no home folder
  std::optional<std::string> desktop;
  std::optional<std::string> public_desktop;
  std::optional<std::string> downloads;
  std::optional<std::string> documents;
  std::optional<std::string> pictures;
  std::optional<std::string> music;
  std::optional<std::string> videos;
};

// The home folder first, then "/" and the user-visible mounts that can be read, as drives.
std::vector<RootEntry> roots();
KnownDirs known_dirs();

core::OrderedJson to_json(const RootEntry& root);
core::OrderedJson to_json(const KnownDirs& dirs);

}  // namespace kelo::files
