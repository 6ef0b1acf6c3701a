#pragma once
// Copying one regular file's bytes, time and permission bits to a new file.
#include <functional>
#include <string>

#include "files/free_names.hpp"

namespace kelo::files {

// Links in source are followed. Only a regular file is copied: a FIFO, socket or device answers EOPNOTSUPP
// without being opened (opening one could hang or act on the device). The bytes go to a temporary that takes
// the target's name only once it is complete, and never over an item that is there by then (EEXIST); so a
// crash or kill in the middle leaves no short file under the target's name. The temporary of a small file
// has no name at all and vanishes with a failure, a cancel or a kill; that of a large file is a hidden
// sibling of the target, removed on a failure or a cancel, and after a kill at the next start
// (copy_journal.hpp). `cancelled`, when given, is asked between chunks of the file: a cancel answers
// ECANCELED. Answers 0 or errno.
// A source whose size or modification time moved while its bytes were read (truncated, grown, rewritten)
// answers kChangedWhileCopied instead of 0: the copy would not be the file at any moment, so it is taken
// back like any failed copy.
int copy_regular_file(const std::string& source, const std::string& target,
                      const std::function<bool()>& cancelled = {});

// The same, except that a target taken by the time the copy is complete (or, for a large file, before its
// bytes are read) gives the copy the next name from next (make_under_free_name); target holds the name it
// took.
int copy_file_under_free_name(const std::string& source, std::string& target,
                              const std::function<bool()>& cancelled, const NextName& next);

// A name for a temporary beside target that the copy journal knows by the run's mark (begin_temporary):
// hidden, named after the target, unlikely to be taken.
std::string temporary_sibling_name(const std::string& target, const std::string& mark);

// Not an errno: the answer of copy_regular_file for a source that changed while it was copied.
inline constexpr int kChangedWhileCopied = -1;
// The text of an answer of copy_regular_file: the system error's text, or for kChangedWhileCopied its own
// description.
std::string copy_error_text(int err);

}  // namespace kelo::files
