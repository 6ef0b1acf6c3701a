#pragma once
// Creating, renaming and resolving single items. Errors are the texts the page shows.
#include <expected>
#include <string>

namespace kelo::files {

// The absolute path with every link followed (core::real_path) as text; "路径无效 {path}: {error}".
std::expected<std::string, std::string> canonicalize(const std::string& path);
// A folder (not its parents) or an empty file under the wanted name or a free one beside it; the created
// path.
std::expected<std::string, std::string> new_folder(const std::string& wanted);
std::expected<std::string, std::string> new_file(const std::string& wanted);
// Never replaces an item under the new name, also one that appears after the test.
std::expected<void, std::string> rename_path(const std::string& old_path, const std::string& new_path);

}  // namespace kelo::files
