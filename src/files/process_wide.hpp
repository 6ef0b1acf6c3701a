#pragma once
// The file subsystem's records that live as long as the process instead of in the App (DirSizeState and the
// TransferQueue are the App's), and why each one must. Each is made on first use and never destroyed: the
// process ends with _exit while detached threads may still use them. Only the file subsystem's own modules
// include this file.
#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/unique_fd.hpp"

namespace kelo::files {

// This run's journal of the folders it makes copy temporaries in (copy_journal.hpp). Every file copy of the
// process writes to it, transfer workers and synchronous commands alike, through copy_regular_file, which
// takes no App: it belongs to the process, not to one App (tests make one App after another), and a worker
// may still be copying on a detached thread while the process exits.
struct TemporaryJournal {
  std::mutex mutex;
  pid_t owner = 0;  // the process it was opened for: a child made by fork() opens its own
  std::string mark;
  core::UniqueFd fd;
  std::unordered_set<std::string> folders;  // already in the file
  std::size_t items = 0;                    // moved items and made temporaries noted
  std::size_t in_making = 0;                // temporaries begun and not yet ended
};
TemporaryJournal& temporary_journal();

}  // namespace kelo::files
