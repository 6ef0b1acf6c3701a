#pragma once
// Removal through open folders: every call names an entry relative to a folder descriptor and never follows a
// link, so an item swapped for a link while we work is removed as that link, never through it.
#include <sys/stat.h>

#include <expected>
#include <string>

#include "core/unique_fd.hpp"

namespace kelo::files {

// The folder opened for the *at calls on its entries; the errno when it cannot be.
std::expected<core::UniqueFd, int> open_folder(const std::string& path);

// The entry is the root of a mounted file system (its device differs from its folder's, or the kernel marks
// it as a mount root, which also catches bind mounts).
bool is_mount_root_at(int folder_fd, const char* name, const struct stat& own, const struct stat& folder);

// Removes the entry `name` of the open folder: by its own status a folder (not a link) with everything in it,
// anything else as a single item. Never enters another file system: a mount below answers EBUSY, as the
// kernel would for the mount point. Answers 0 or the errno of the first failure; what went before stays gone.
int remove_entry_at(int folder_fd, const char* name, const struct stat& own);

// The same for a path: its folder is opened (links in the folder part followed), the last component is not.
int remove_path(const std::string& path);

}  // namespace kelo::files
