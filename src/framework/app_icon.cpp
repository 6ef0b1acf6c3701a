/*
 * Writes the compiled-in PNG to a fixed path under the runtime folder on every call and returns
 * that path.
 */
#include "framework/app_icon.hpp"

#include <string_view>

#include "core/atomic_write.hpp"
#include "platform/paths.hpp"

namespace kelo::fw {

std::optional<std::filesystem::path> app_icon_file() {
  const auto dir = platform::runtime_dir() / "icons";
  std::error_code ec;
  // ec is not looked at: the result of the write below alone decides whether a path is returned.
  std::filesystem::create_directories(dir, ec);
  const auto path = dir / "kelo.png";
  const std::string_view bytes(reinterpret_cast<const char*>(kAppIconPng), kAppIconPngSize);
  if (!core::atomic_write(path, bytes, "png.tmp")) return std::nullopt;
  return path;
}

}  // namespace kelo::fw
