#pragma once
// A file is copied into a hidden temporary sibling first (file_copy.hpp), and an item that overwrites another
// is made whole in one beside its target; a run killed meanwhile would leave such temporaries in the user's
// folders for good. So each run names its temporaries with a mark of its own and notes, in a small journal in
// the data folder, every folder it makes one in, before it makes it; the next start removes from those
// folders the files and folders that carry that mark (never a link, nor anything through one), and nothing
// else. A temporary can also hold the user's own item, moved there by a rename to wait for the swap with its
// target: the journal notes that before the rename, and the next start puts such an item back instead.
// A journal of an older run notes folders only, and had no such note: only plain files are removed for it,
// as that run's own start would have done.
#include <filesystem>
#include <string>

namespace kelo::files {

// Notes that a temporary is about to be made in folder and answers the run's mark (8 hex digits) that its
// random part begins with. Safe from any thread; a process made by fork() gets a journal of its own.
std::string begin_temporary(const std::string& folder);
// Renames source to temp, the name of a temporary begun with begin_temporary, once the journal notes that
// temp holds source; a journal that cannot note it answers its errno and nothing is renamed. 0 or errno.
int move_aside(const std::string& source, const std::string& temp);

// The temporary begun last is gone: renamed into place or removed.
void end_temporary();

// The folder of the journals: "copy-temporaries" in the data folder.
std::filesystem::path temporary_journal_dir();

// Removes the temporaries that other runs noted and left, then their journals. A moved item goes back to
// where it was, or, when that name is taken or its folder gone, takes a visible free name beside its
// temporary ("NAME (1)"): the temporary's folder is there and on the same file system, so the rename cannot
// fail for that, and the item is not left hidden where no one looks. A run that still holds its journal (it
// is alive) is left alone, this one included.
void remove_left_temporaries();

}  // namespace kelo::files
