#pragma once
// The paths that a trash or delete refuses before touching anything.
#include <optional>
#include <string>

#include "files/op_result.hpp"

namespace kelo::files {

// A path that path_refusal refuses, has no last component or ends in "." or ".." names no item the user saw:
// "invalid_name". "/", the home folder (or a folder above it) and the root of a mounted file system are never
// removed: "permission". Links are judged as links, so a link to the home folder may go.
std::optional<FsOpFailure> refuse_removal(const std::string& path);

}  // namespace kelo::files
