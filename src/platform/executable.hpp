#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace kelo::platform {

// The running program's own path (/proc/self/exe), or the system error text.
std::expected<std::filesystem::path, std::string> executable_path();

}  // namespace kelo::platform
