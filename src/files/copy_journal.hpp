#pragma once
// A file is copied into a hidden temporary sibling first (file_copy.hpp); a run killed meanwhile would leave
// such temporaries in the user's folders for good. So each run names its temporaries with a mark of its own
// and notes, in a small journal in the data folder, every folder it makes one in, before it makes it; the
// next start removes from those folders the plain files that carry that mark, and nothing else.
#include <filesystem>
#include <string>

namespace kelo::files {

// Notes that a temporary is about to be made in folder and answers the run's mark (8 hex digits) that its
// random part begins with. Safe from any thread; a process made by fork() gets a journal of its own.
std::string begin_temporary(const std::string& folder);
// The temporary begun last is gone: renamed into place or removed.
void end_temporary();

// The folder of the journals: "copy-temporaries" in the data folder.
std::filesystem::path temporary_journal_dir();

// Removes the temporaries that other runs noted and left, then their journals. A run that still holds its
// journal (it is alive) is left alone, this one included.
void remove_left_temporaries();

}  // namespace kelo::files
