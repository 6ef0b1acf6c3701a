#pragma once
// The application's icon (256 × 256 PNG), compiled in: every window's default icon and the tray's image.
#include <cstddef>
#include <filesystem>
#include <optional>

namespace kelo::fw {

extern const unsigned char kAppIconPng[];
extern const std::size_t kAppIconPngSize;

// The icon written once to a file in the runtime folder, for APIs that want a path (the tray); nothing when
// it cannot be written.
std::optional<std::filesystem::path> app_icon_file();

}  // namespace kelo::fw
