#pragma once
// A path with every link, "." and ".." resolved, as the system gives it.
#include <expected>
#include <string>

namespace kelo::core {

// The absolute path with every link followed, as the bytes the system gives; the errno on failure.
std::expected<std::string, int> real_path(const std::string& path);

}  // namespace kelo::core
