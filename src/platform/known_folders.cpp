#include "platform/known_folders.hpp"

#include <sys/stat.h>

#include <utility>

#include "core/state_file.hpp"
#include "platform/paths.hpp"

namespace kelo::platform {

namespace {

std::optional<std::string>* slot_for(UserDirs& dirs, std::string_view key) {
  if (key == "XDG_DESKTOP_DIR") return &dirs.desktop;
  if (key == "XDG_DOWNLOAD_DIR") return &dirs.download;
  if (key == "XDG_DOCUMENTS_DIR") return &dirs.documents;
  if (key == "XDG_PICTURES_DIR") return &dirs.pictures;
  if (key == "XDG_MUSIC_DIR") return &dirs.music;
  if (key == "XDG_VIDEOS_DIR") return &dirs.videos;
  return nullptr;
}

// The double-quoted value at the start of text, shell escapes undone; nothing when the quote is not closed.
std::optional<std::string> quoted_value(std::string_view text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return out;
    if (c == '\\' && i + 1 < text.size()) {
      out.push_back(text[++i]);
    } else {
      out.push_back(c);
    }
  }
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

UserDirs parse_user_dirs(std::string_view text, const std::string& home) {
  UserDirs dirs;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    auto* slot = slot_for(dirs, trim(line.substr(0, eq)));
    if (!slot) continue;
    auto value = quoted_value(trim(line.substr(eq + 1)));
    if (!value) continue;
    std::string path;
    if (*value == "$HOME" || value->starts_with("$HOME/")) {
      if (home.empty()) continue;
      path = home + value->substr(5);
    } else if (value->starts_with('/')) {
      path = *value;
    } else {
      continue;
    }
    while (path.size() > 1 && path.back() == '/')
      path.pop_back();
    *slot = std::move(path);
  }
  return dirs;
}

UserDirs user_dirs() {
  const std::string home = home_dir().string();
  UserDirs dirs;
  if (auto text = core::read_state_file(config_home() / "user-dirs.dirs", core::kSmallFileCap))
    dirs = parse_user_dirs(*text, home);
  if (home.empty()) return dirs;
  if (!dirs.desktop) dirs.desktop = home + "/Desktop";
  // Without an entry (no user-dirs file read: XDG_CONFIG_HOME elsewhere, no xdg-user-dirs installed) the
  // folders xdg-user-dirs would have named stand in, where they are there; a folder that is not there is
  // no known folder, which a smart tile would keep as an empty rule.
  const std::pair<std::optional<std::string>*, const char*> defaults[] = {
      {&dirs.download, "/Downloads"}, {&dirs.documents, "/Documents"}, {&dirs.pictures, "/Pictures"},
      {&dirs.music, "/Music"},        {&dirs.videos, "/Videos"},
  };
  for (const auto& [slot, name] : defaults) {
    if (*slot) continue;
    struct stat st {};
    if (::stat((home + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) *slot = home + name;
  }
  return dirs;
}

}  // namespace kelo::platform
