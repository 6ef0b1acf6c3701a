#pragma once
// The applications the desktop recommends for files, and starting one of them with the files.
#include <expected>
#include <string>
#include <vector>

namespace kelo::platform {

struct AppChoice {
  std::string id;  // the .desktop file's id
  std::string name;
};

// The applications recommended for the content type the files share (none when they differ, or for
// folders), the default one first.
std::vector<AppChoice> recommended_apps(const std::vector<std::string>& paths);

// Starts the application of that id with the files as its arguments (their file:// URIs); with no display to
// show it on (platform::no_display_for_apps), starts nothing and fails with that reason.
std::expected<void, std::string> launch_app_with(const std::string& app_id,
                                                 const std::vector<std::string>& paths);

}  // namespace kelo::platform
