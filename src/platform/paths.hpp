#pragma once
// Where Kelo keeps its files: the data folder (every document) and the image cache.
#include <filesystem>
#include <string_view>

namespace kelo::platform {

// $XDG_DATA_HOME/com.kelo.app (default ~/.local/share/com.kelo.app); worked out anew on every call.
std::filesystem::path data_dir();
// $XDG_CACHE_HOME/com.kelo.app/thumbnails (default ~/.cache/com.kelo.app/thumbnails).
std::filesystem::path thumbnail_cache_dir();
// $XDG_DATA_HOME (default ~/.local/share).
std::filesystem::path data_home();
// $XDG_STATE_HOME (default ~/.local/state), for state that is not the user's documents.
std::filesystem::path state_home();
// $XDG_CONFIG_HOME (default ~/.config).
std::filesystem::path config_home();
// Where the instance lock and its socket live: $XDG_RUNTIME_DIR/com.kelo.app, or, when that is unset,
// com.kelo.app in the per-user folder "kelo-UID" under the temp folder. The fallback is the same path on
// every start, so that every start meets the same lock; guarding against another user who made that folder
// first is the caller's business (private_parent names it).
struct RuntimeFolder {
  std::filesystem::path dir;
  // Empty, or a folder above dir that must be the user's own as well, since whoever owns it could move dir
  // away under a running instance.
  std::filesystem::path private_parent;
};
RuntimeFolder runtime_folder();
// runtime_folder().dir
std::filesystem::path runtime_dir();
// The user's home folder.
std::filesystem::path home_dir();
// The name the home folder goes by wherever it is listed, in the computer's places and on the desktop alike.
inline constexpr std::string_view kHomeFolderName = "主目录";
// When no home can be resolved: a per-user 0700 folder under the system temp folder (created on demand).
std::filesystem::path private_temp_dir();

}  // namespace kelo::platform
