#pragma once
// Trash and delete of lists of paths. Neither stops at a failure: every path lands in `succeeded` or
// `failed`.
#include <string>
#include <vector>

#include "files/op_result.hpp"

namespace kelo::files {

FsOpResult trash_paths(const std::vector<std::string>& paths);
FsOpResult delete_paths(const std::vector<std::string>& paths);

}  // namespace kelo::files
