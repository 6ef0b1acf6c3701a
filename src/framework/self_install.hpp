#pragma once
// Puts a downloaded package in place of the program's own executable. The package's bytes are verified
// against the signature in the same pass that copies them next to the executable, so that what is installed
// is exactly what was verified; until the signature holds, the copy is neither executable nor at the
// executable's name.
#include <expected>
#include <filesystem>
#include <string>

#include "framework/minisign.hpp"

namespace kelo::fw {

std::expected<void, std::string> install_verified_package(int package_fd, const std::filesystem::path& target,
                                                          const MinisignPublicKey& key,
                                                          const MinisignSignature& signature);

}  // namespace kelo::fw
