#pragma once
// Copying one regular file's bytes, time and permission bits to a new file.
#include <functional>
#include <string>

namespace kelo::files {

// Links in source are followed. Only a regular file is copied: a FIFO, socket or device answers EOPNOTSUPP
// without being opened (opening one could hang or act on the device). The bytes go to a hidden temporary
// sibling of the target that takes the target's name only once it is complete, and never over an item that
// is there by then (EEXIST); so a crash or kill in the middle leaves no short file under the target's name,
// and a failure removes the temporary file; one that a kill left is removed at the next start
// (copy_journal.hpp). `cancelled`, when given, is asked between chunks of the file: a
// cancel removes the temporary file and answers ECANCELED. Answers 0 or errno.
int copy_regular_file(const std::string& source, const std::string& target,
                      const std::function<bool()>& cancelled = {});

}  // namespace kelo::files
