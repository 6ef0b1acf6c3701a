#pragma once
// The answer of trash and delete: what is gone, and a classified failure for every path that is still there.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "files/path_lockers.hpp"

namespace kelo::files {

struct FsOpFailure {
  std::string path;
  std::string
      code;  // "not_found", "read_only", "permission", "locked", "invalid_name", "trash_unavailable", "other"
  std::string message;
  std::string detail;
  std::vector<PathLocker> lockers;  // only for "locked"
};

struct FsOpResult {
  std::vector<std::string> succeeded;
  std::vector<FsOpFailure> failed;
};

// Which removal a failure came from: the two differ only in what a missing trash means.
enum class Removal { Trash, Delete };

// The user's message for a code; "locked" names up to four programs.
std::string failure_message(std::string_view code, const std::vector<PathLocker>& lockers);
// The path's followed status can be read and it cannot be written as such: no write permission bits, a
// read-only file system, or the immutable or append-only attribute.
bool is_read_only(const std::string& path);
// The failure code of an errno, the read-only test included.
std::string failure_code(const std::string& path, int err, Removal removal);
// A complete record: code, message, detail, and for "locked" the programs that hold the path.
FsOpFailure make_failure(const std::string& path, std::string code, std::string detail);
FsOpFailure classify_fs_error(const std::string& path, int err);

core::OrderedJson write_fs_op_result(const FsOpResult& result);

}  // namespace kelo::files
