#include "platform/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

namespace kelo::platform {

namespace {

constexpr const char* kAppFolder = "com.kelo.app";

// An XDG base folder must be absolute; a relative value is ignored as the XDG rules say.
std::filesystem::path xdg_base(const char* var, const char* fallback_under_home) {
  if (const char* v = std::getenv(var); v && v[0] == '/') return v;
  const auto home = home_dir();
  if (home.empty()) return private_temp_dir();
  return home / fallback_under_home;
}

}  // namespace

std::filesystem::path home_dir() {
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

// The folder must be ours alone: another user could have made one under that name first in a shared /tmp.
std::filesystem::path private_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  auto dir = base / ("kelo-" + std::to_string(getuid()));
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
    if ((st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
    return dir;
  }
  // Taken by someone else: a fresh private folder of our own for this process.
  std::string tmpl = (base / ("kelo-" + std::to_string(getuid()) + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data())) return tmpl;
  return dir;
}

std::filesystem::path data_home() {
  return xdg_base("XDG_DATA_HOME", ".local/share");
}
std::filesystem::path data_dir() {
  return data_home() / kAppFolder;
}
std::filesystem::path thumbnail_cache_dir() {
  return xdg_base("XDG_CACHE_HOME", ".cache") / kAppFolder / "thumbnails";
}
std::filesystem::path state_home() {
  return xdg_base("XDG_STATE_HOME", ".local/state");
}
std::filesystem::path config_home() {
  return xdg_base("XDG_CONFIG_HOME", ".config");
}

RuntimeFolder runtime_folder() {
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && v[0] == '/')
    return {std::filesystem::path(v) / kAppFolder, {}};
  // Not private_temp_dir(): its way out of a taken folder is a fresh one per process, and a lock there would
  // let every start become a first instance.
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  const auto parent = base / ("kelo-" + std::to_string(getuid()));
  return {parent / kAppFolder, parent};
}

std::filesystem::path runtime_dir() {
  return runtime_folder().dir;
}

}  // namespace kelo::platform
