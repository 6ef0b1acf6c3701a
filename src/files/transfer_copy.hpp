#pragma once
// The file work of a transfer job: measuring, choosing a free name, copying a tree with progress and cancel.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace kelo::files {

struct TransferTotals {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

// Adds the plain files below path (its own status: a link adds nothing and is not followed; other file
// systems are not entered).
void measure_transfer_totals(const std::string& path, TransferTotals& totals);

// The "rename" rule: the target itself when nothing is there, else "stem (n).ext" for n up to 999, else
// "stem_<now_ms>.ext". A link there, even a dangling one, counts as taken.
std::string free_transfer_target(const std::string& target);

// The target is the source itself, or a folder that holds it (so removing the target would remove the
// source).
bool target_holds_source(const std::string& source, const std::string& target);

struct CopyHooks {
  std::function<bool()> cancelled;
  std::function<void(std::uint64_t bytes)> file_done;
};

// Copies a file, or a folder with everything in it, to a target that does not exist yet. A link to a file is
// copied as the file's contents; a link to a folder is made again as a link (as cp -r does), so the copy
// holds just what was measured and a link to "/" or to the tree itself is no deeper than any other. A folder
// met twice (a bind mount of one above) fails with the ELOOP text, a folder copied into its own subtree with
// the EINVAL text, a FIFO, socket or device with the EOPNOTSUPP text. Another file system's mount point is
// copied as an empty folder. Each file takes its name only when complete (file_copy.hpp). A cancel, checked
// before each entry and between chunks of a file, ends the copy early and counts as success; a file cut short
// leaves nothing under its name. The files are copied by several workers at once, yet file_done, the failure
// answered and what a failure or a cancel leaves on disk are those of one thread copying entry by entry in
// listing order; file_done may be called on any of the workers, one call at a time.
std::expected<void, std::string> copy_tree(const std::string& source, const std::string& target,
                                           const CopyHooks& hooks);

}  // namespace kelo::files
