#pragma once
#include <expected>
#include <string>

namespace kelo::platform {

// The full path of the running program's file as the system reports it, or the errno of the failure.
std::expected<std::string, int> current_exe_path();

}  // namespace kelo::platform
