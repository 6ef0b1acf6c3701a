#pragma once
// A file is copied into a hidden temporary sibling first (file_copy.hpp), and an item that overwrites another
// is made whole in one beside its target; a run killed meanwhile would leave such temporaries in the user's
// folders for good. So each run names its temporaries with a mark of its own and notes, in a small journal in
// the data folder, every folder it makes one in, before it makes it; the next start removes from those
// folders the plain files that carry that mark (and such a folder that is still empty), and nothing else by
// its name alone: a name can be taken by the user's own item once the run is gone. An item made whole beside
// its target is noted by its identity as soon as it is made (a folder before anything is in it), and the next
// start removes what it finds there only when it is that item, or what the swap with the target left in its
// place; anything else under that name is the user's and stays. A temporary can also hold the user's own
// item, moved there by a rename to wait for the swap: the journal notes that and its identity before the
// rename, and the next start puts such an item back instead. A journal of an older run notes folders only:
// only plain files are removed for it; one of the run before notes no made item: its marked folders go by
// their name, as its own start did.
#include <filesystem>
#include <string>

namespace kelo::files {

// Notes that a temporary is about to be made in folder and answers the run's mark (8 hex digits) that its
// random part begins with. Safe from any thread; a process made by fork() gets a journal of its own.
std::string begin_temporary(const std::string& folder);
// Renames source to temp, the name of a temporary begun with begin_temporary, once the journal notes that
// temp holds source; a journal that cannot note it answers its errno and nothing is renamed. 0 or errno.
int move_aside(const std::string& source, const std::string& temp);

// Notes the identity of the item just made at path when path is the name of a temporary begun with
// begin_temporary (any other path is not noted). A journal that cannot note it answers its errno: the caller
// takes the item back, which a kill would leave where no start removes it. 0 or errno.
int note_made_temporary(const std::string& path);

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
