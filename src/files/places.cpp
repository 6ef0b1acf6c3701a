/*
 * Builds the starting places from what the platform reports and turns them into JSON objects.
 * roots() and known_dirs() query the platform on each call and keep nothing here between calls,
 * while the to_json overloads only reshape what those two return. A known folder the platform does
 * not report stays an empty optional until text_or_null writes it as null, so its key is still
 * present in the object.
 */
#include "files/places.hpp"

#include <sys/stat.h>

#include "files/path_parts.hpp"
#include "platform/known_folders.hpp"
#include "platform/mounts.hpp"
#include "platform/paths.hpp"

namespace kelo::files {

namespace {

// True when stat succeeds. That needs search permission on the folders above, but no read
// permission on the path itself, and a link counts by its target.
bool readable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

core::OrderedJson text_or_null(const std::optional<std::string>& v) {
  return v ? core::OrderedJson(*v) : core::OrderedJson(nullptr);
}

}  // namespace

std::vector<RootEntry> roots() {
  std::vector<RootEntry> out;
  const std::string home = platform::home_dir().string();
  if (!home.empty()) out.push_back({std::string(platform::kHomeFolderName), home, "home"});
  if (readable("/")) out.push_back({"/", "/", "drive"});
  for (const auto& mount : platform::user_visible_mounts()) {
    if (!readable(mount)) continue;
    // A mount at /media/usb is shown as "usb"; a path without a last component is shown whole.
    out.push_back({last_component(mount).value_or(mount), mount, "drive"});
  }
  return out;
}

KnownDirs known_dirs() {
  KnownDirs dirs;
  const std::string home = platform::home_dir().string();
  dirs.home = home.empty() ? "." : home;
  const auto user = platform::user_dirs();
  dirs.desktop = user.desktop;
  // Linux has no desktop shared by all users, so there is never a public desktop to show.
  dirs.public_desktop = std::nullopt;
  dirs.downloads = user.download;
  dirs.documents = user.documents;
  dirs.pictures = user.pictures;
  dirs.music = user.music;
  dirs.videos = user.videos;
  return dirs;
}

core::OrderedJson to_json(const RootEntry& root) {
  core::OrderedJson j = core::OrderedJson::object();
  j.emplace("name", root.name);
  j.emplace("path", root.path);
  j.emplace("kind", root.kind);
  return j;
}

core::OrderedJson to_json(const KnownDirs& d) {
  core::OrderedJson j = core::OrderedJson::object();
  j.emplace("home", d.home);
  j.emplace("desktop", text_or_null(d.desktop));
  j.emplace("publicDesktop", text_or_null(d.public_desktop));
  j.emplace("downloads", text_or_null(d.downloads));
  j.emplace("documents", text_or_null(d.documents));
  j.emplace("pictures", text_or_null(d.pictures));
  j.emplace("music", text_or_null(d.music));
  j.emplace("videos", text_or_null(d.videos));
  return j;
}

}  // namespace kelo::files
