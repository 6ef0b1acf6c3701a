#pragma once
// The file work of a transfer job: measuring, choosing a free name, copying a tree with progress and cancel.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::files {

struct TransferTotals {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

// Adds the plain files below path (its own status: a link adds nothing and is not followed; other file
// systems are not entered).
void measure_transfer_totals(const std::string& path, TransferTotals& totals);

// The "rename" rule: the target itself when nothing is there, else "stem (n).ext" for n up to 999, else
// "stem_<now_ms>.ext", the stem shortened where the name would pass 255 bytes (fitted_name). A link there,
// even a dangling one, counts as taken.
std::string free_transfer_target(const std::string& target);

// The target is the source itself, or a folder that holds it (so removing the target would remove the
// source).
bool target_holds_source(const std::string& source, const std::string& target);

struct CopyHooks {
  std::function<bool()> cancelled;
  std::function<void(std::uint64_t bytes)> file_done;
};

// How a failure reads. The queue reports the system's text alone; copy_paths says what could not be done.
struct CopyTexts {
  std::string_view item;     // an item given to the copy cannot be read or copied
  std::string_view folder;   // a folder cannot be created
  std::string_view listing;  // a folder cannot be listed
  std::string_view entry;    // an entry inside a folder cannot be read or copied
};

// Chooses a free name again from the path an item wanted, when the one chosen before was taken meanwhile.
using FreeNamer = std::function<std::string(const std::string& wanted)>;

// Copies items, each as copy_tree below copies one, one after another; the files of all of them are shared
// out to the workers together, so that many small items given one by one copy as fast as a folder holding
// them. What it reports and leaves on disk is still that of one thread copying the items in order: progress
// in that order, the first failure in that order, nothing made after it.
class CopyBatch {
 public:
  // namer: how an item that may take another free name chooses it (add).
  explicit CopyBatch(const CopyHooks& hooks, CopyTexts texts = {}, FreeNamer namer = {});
  ~CopyBatch();
  CopyBatch(const CopyBatch&) = delete;
  CopyBatch& operator=(const CopyBatch&) = delete;

  // The target belongs to an item added since the last finish, whether or not it exists yet: a free name
  // chosen for a later item must not be one of these.
  bool claims(const std::string& target) const;
  // The path is a target of the batch or lies below one (links in its folder part followed): the item there
  // may not be complete yet.
  bool holds(const std::string& path);
  // Adds an item; its target must not exist yet and must not be claimed. The items added before may be
  // copied meanwhile. A failure (the first in the items' order) ends the batch: finish it and add no more.
  // wanted, when given, is the path the target was chosen for as a free name: should another item be made
  // under the target before this one is, the item takes the next free name the namer gives (never one the
  // batch claims), and targets() tells which.
  std::expected<void, std::string> add(const std::string& source, const std::string& target,
                                       const std::string& wanted = {});
  // The targets of the items added since the last finish (after a finish, of those it finished, until the
  // next add), in order, as they were made.
  const std::vector<std::string>& targets() const;
  // Copies whatever is left to do. Answers how many of the items added since the last finish, from the
  // first, stand on disk: all of them, or those before the one a cancel cut short, and that one too when it
  // is a folder whose copy was begun. The batch may then take new items.
  std::expected<std::size_t, std::string> finish();
  // After add or finish answered a failure: how many of the items added since the last finish, from the
  // first, were copied whole before the one whose copy failed (that one stands as far as it got).
  std::size_t whole_before_failure() const;

 private:
  struct Walk;
  std::unique_ptr<Walk> walk_;
};

// Copies a file, or a folder with everything in it, to a target that does not exist yet. A link to a file is
// copied as the file's contents; a link to a folder is made again as a link (as cp -r does), so the copy
// holds just what was measured and a link to "/" or to the tree itself is no deeper than any other; so is a
// link whose target cannot be read (dangling, a loop, too long a chain), as cp -a keeps it. A folder
// met twice (a bind mount of one above) fails with the ELOOP text, a folder copied into its own subtree with
// the EINVAL text, a FIFO, socket or device with the EOPNOTSUPP text. Another file system's mount point is
// copied as an empty folder. Each file takes its name only when complete (file_copy.hpp). A cancel, checked
// before each entry and between chunks of a file, ends the copy early and counts as success; a file cut short
// leaves nothing under its name, and a failure takes back the folders the failed item's copy made that hold
// nothing, from where it failed up to its target. The files are copied by several workers at once, yet
// file_done, the failure answered and what a failure or a cancel leaves on disk are those of one thread
// copying entry by entry in listing order; file_done may be called on any of the workers, one call at a time,
// and cancelled on several at once.
// An item made under the name of a temporary of the copy journal is noted there by its identity, a folder
// before anything is copied into it; a journal that cannot note it fails the copy.
// Answers the path it made: the target, or with a namer and wanted (CopyBatch::add) another free name.
std::expected<std::string, std::string> copy_tree(const std::string& source, const std::string& target,
                                                  const CopyHooks& hooks, CopyTexts texts = {},
                                                  FreeNamer namer = {}, const std::string& wanted = {});

}  // namespace kelo::files
