#pragma once
// Copying one regular file's bytes, time and permission bits to a new file.
#include <string>

namespace kelo::files {

// Links in source are followed. Only a regular file is copied: a FIFO, socket or device answers EOPNOTSUPP
// without being opened (opening one could hang or act on the device). The target is created exclusively, so
// nothing is ever replaced; a partial target is removed. Answers 0 or errno.
int copy_regular_file(const std::string& source, const std::string& target);

}  // namespace kelo::files
