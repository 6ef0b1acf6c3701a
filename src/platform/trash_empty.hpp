#pragma once
// Emptying the user's freedesktop trash: the home trash and the trash folders of each mounted file system.
#include <expected>
#include <filesystem>
#include <vector>

namespace kelo::platform {

// The user's trash folders that exist: $XDG_DATA_HOME/Trash, then for each mount's top folder
// .Trash/$uid (only inside a .Trash that is a sticky folder and no link) and .Trash-$uid. A folder of
// someone else's, or a link on a mount, is never used.
std::vector<std::filesystem::path> trash_folders();
std::vector<std::filesystem::path> trash_folders(const std::filesystem::path& home_trash,
                                                 const std::vector<std::filesystem::path>& mount_tops);

// Removes the contents of files/ and info/ and the directorysizes cache of each folder; the folders stay.
// Goes on after a failure and answers the errno of the first one.
std::expected<void, int> empty_trash_folders(const std::vector<std::filesystem::path>& folders);

}  // namespace kelo::platform
