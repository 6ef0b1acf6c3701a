#include "files/transfer_copy.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/now_ms.hpp"
#include "core/real_path.hpp"
#include "files/copy_journal.hpp"
#include "files/dir_reader.hpp"
#include "files/file_copy.hpp"
#include "files/free_names.hpp"
#include "files/path_parts.hpp"
#include "framework/work_share.hpp"

namespace kelo::files {

namespace {

using Inode = std::pair<dev_t, ino_t>;

// A flush waits for the slowest file of its batch and keeps the walk waiting meanwhile. A batch spans enough
// folders to keep every worker busy in a folder of its own for some tens of milliseconds, and gives the pool
// back between batches; a piece of work is small enough that the last pieces end close together.
constexpr std::size_t kBatchFiles = 4096;
constexpr std::uint64_t kBatchBytes = 1u << 30;
constexpr std::size_t kPieceFiles = 32;
constexpr std::size_t kWorkersPerFolder = 4;
constexpr std::uint64_t kPieceBytes = 1u << 20;

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

void measure_folder(DirReader& folder, std::uint64_t root_device, TransferTotals& totals) {
  std::vector<std::string> subfolders;
  while (const char* name = folder.next()) {
    const EntryKind kind = folder.kind_of_current();
    if (kind == EntryKind::Folder) {
      subfolders.emplace_back(name);
    } else if (kind == EntryKind::File) {
      struct stat st {};
      if (!folder.own_status(name, st) || !S_ISREG(st.st_mode)) continue;
      totals.bytes = add_saturating(totals.bytes, static_cast<std::uint64_t>(st.st_size));
      totals.files = add_saturating(totals.files, 1);
    }
  }
  for (const auto& name : subfolders) {
    auto sub = DirReader::open_at(folder, name.c_str());
    if (sub && sub->stays_on(root_device)) measure_folder(*sub, root_device, totals);
  }
}

bool taken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> real_path(const std::string& path) {
  auto resolved = core::real_path(path);
  if (!resolved) return std::nullopt;
  return std::move(*resolved);
}

// The path with its folder part resolved and its last component kept as it is (a link stays the link).
std::optional<std::string> resolved_entry(const std::string& path) {
  const auto name = last_component(path);
  const std::string parent = parent_of(path);
  const auto folder = real_path(parent.empty() ? "." : parent);
  if (!name || !folder) return std::nullopt;
  return join_path(*folder, *name);
}

bool is_same_or_below(const std::string& path, const std::string& ancestor) {
  if (path == ancestor) return true;
  const std::string prefix = ancestor == "/" ? ancestor : ancestor + "/";
  return path.starts_with(prefix);
}

// The link at source made again at target, leading where it led (a relative link stays relative). Answers 0
// or errno.
int copy_link(const std::string& source, const std::string& target) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(source.c_str(), text.data(), text.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      break;
    }
    text.resize(text.size() * 2);
  }
  return ::symlink(text.c_str(), target.c_str()) != 0 ? errno : 0;
}

// What the walk did or left to do, in the order one thread copying alone would have done it: the file copies
// run later, several at once, and their outcome is told in this order.
struct CopyStep {
  enum class Kind { File, Link, Folder } kind;
  std::string target;
  std::size_t item = 0;     // which item of the batch it belongs to
  std::string source;       // File only
  std::uint64_t bytes = 0;  // File only: what its progress adds
  std::uint64_t size = 0;   // File only: what it holds (a link's target)
  bool entry = false;       // File only: inside a folder, not an item itself
  std::string wanted;       // File only: an item that may take another free name (CopyBatch::add)
  bool made = false;        // Folder only: created by this copy, not found in place
  bool finished = false;    // File only: its copy has ended, with err
  int err = 0;
};

std::unexpected<std::string> failure(std::string_view prefix, int err) {
  return std::unexpected(std::string(prefix) + core::os_error_text(err));
}

}  // namespace

struct CopyBatch::Walk {
  const CopyHooks& hooks;
  CopyTexts texts;
  FreeNamer namer;
  // Of the item being walked: what one copy_tree of it alone would know.
  std::optional<std::uint64_t> root_device;  // of its first folder
  std::vector<Inode> open_sources;           // the folders being copied, outermost first
  std::vector<Inode> made_targets;           // the folders its copy created
  // Of the batch since the last finish.
  std::vector<std::string> item_targets;
  bool round_over = false;  // item_targets are those of the last finish, kept until the next add
  std::unordered_set<std::string> claimed;
  std::unordered_set<std::string> claimed_real;  // the targets with their folder part resolved
  // Folder parts resolved so far: the sources of a batch mostly share one, and so do its targets.
  std::unordered_map<std::string, std::optional<std::string>> real_folders;
  std::optional<std::size_t> cut_item;           // the item where a flush stopped (a failure or a cancel)
  std::optional<std::size_t> failed_item;        // the item whose failure the last add or finish answered
  std::optional<std::string> failed_at;          // the target where that failure happened
  std::unordered_set<std::string> made_folders;  // created by the batch, not found in place
  std::vector<CopyStep> steps;                   // since the last flush
  std::size_t pending_files = 0;
  std::uint64_t pending_bytes = 0;

  std::size_t item() const { return item_targets.size() - 1; }

  void claim(const std::string& target) {
    claimed.insert(target);
    if (auto real = real_entry(target)) claimed_real.insert(std::move(*real));
  }

  // The next free name for an item that wanted that path; never one the batch has claimed for another
  // item. Asked from several workers at once while nothing changes the claims.
  NextName next_name(const std::string& wanted) const {
    if (wanted.empty() || !namer) return {};
    return [this, &wanted]() -> std::optional<std::string> {
      std::string name = namer(wanted);
      if (claimed.contains(name)) return std::nullopt;
      return name;
    };
  }

  // The item being walked was made under another free name.
  void retarget(const std::string& target) {
    if (target == item_targets.back()) return;
    item_targets.back() = target;
    claim(target);
  }

  // The path with its folder part resolved; the folders of a batch's paths are mostly one and the same.
  std::optional<std::string> real_entry(const std::string& path) {
    const auto name = last_component(path);
    std::string folder = parent_of(path);
    if (folder.empty()) folder = ".";
    if (!name) return std::nullopt;
    auto found = real_folders.find(folder);
    if (found == real_folders.end()) found = real_folders.emplace(folder, real_path(folder)).first;
    if (!found->second) return std::nullopt;
    return join_path(*found->second, *name);
  }

  bool holds(const std::string& path) {
    if (claimed.empty()) return false;
    const auto real = real_entry(path);
    if (!real) return true;
    for (std::size_t slash = real->find('/', 1); slash != std::string::npos;
         slash = real->find('/', slash + 1))
      if (claimed_real.contains(real->substr(0, slash))) return true;
    return claimed_real.contains(*real);
  }

  bool seen(const Inode& id) const {
    return std::ranges::find(open_sources, id) != open_sources.end() ||
           std::ranges::find(made_targets, id) != made_targets.end();
  }

  std::expected<void, std::string> make_folder(std::string& target, const std::string& wanted) {
    bool made_here = true;
    const int err = make_under_free_name(target, next_name(wanted), [](const std::string& name) {
      return ::mkdir(name.c_str(), 0777) != 0 ? errno : 0;
    });
    if (!wanted.empty()) retarget(target);
    if (err) {
      struct stat own {};
      // A folder that stands in the way of an item that could not take another name is copied into (a merge,
      // as a copy into a folder that is there has always been); never a link to one.
      if (err != EEXIST || !wanted.empty() || ::lstat(target.c_str(), &own) != 0 || !S_ISDIR(own.st_mode))
        return failure(texts.folder, err);
      made_here = false;
    }
    if (made_here) made_folders.insert(target);
    struct stat made {};
    if (::lstat(target.c_str(), &made) == 0) made_targets.emplace_back(made.st_dev, made.st_ino);
    steps.push_back({.kind = CopyStep::Kind::Folder, .target = target, .item = item(), .made = made_here});
    return {};
  }

  // Takes back what the copy made after the step where one thread would have stopped, newest first, so that
  // the tree holds just what that thread would have left. Every item here was created by this copy.
  void undo_after(std::size_t cut) {
    for (std::size_t i = steps.size(); i-- > cut + 1;) {
      const CopyStep& step = steps[i];
      if (step.kind == CopyStep::Kind::Folder) {
        if (step.made) ::rmdir(step.target.c_str());
      } else if (step.kind == CopyStep::Kind::Link || (step.finished && step.err == 0)) {
        ::unlink(step.target.c_str());
      }
    }
  }

  // The files left to do in runs that share a target folder, each run cut into pieces of work. Creating a
  // file locks its folder, so workers in different folders run side by side while several in one folder
  // wait for each other: the pieces are dealt out one run after another (the first piece of every run, then
  // the second, ...). `folders` is the number of runs.
  std::vector<std::vector<std::size_t>> pieces_of_work(std::size_t& folders) const {
    std::vector<std::vector<std::vector<std::size_t>>> runs;
    std::string_view run_folder;
    std::uint64_t piece_bytes = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const CopyStep& step = steps[i];
      if (step.kind != CopyStep::Kind::File) continue;
      const std::string_view folder = std::string_view(step.target).substr(0, step.target.rfind('/') + 1);
      if (runs.empty() || folder != run_folder) {
        runs.emplace_back();
        run_folder = folder;
        piece_bytes = kPieceBytes;
      }
      auto& run = runs.back();
      if (piece_bytes >= kPieceBytes || run.back().size() >= kPieceFiles) {
        run.emplace_back();
        piece_bytes = 0;
      }
      run.back().push_back(i);
      piece_bytes = add_saturating(piece_bytes, step.size);
    }
    // A piece of large files comes first: begun last, it would keep the others waiting at the end.
    std::vector<std::vector<std::size_t>> pieces;
    for (auto& run : runs) {
      for (auto& piece : run) {
        if (piece.size() != 1 || steps[piece[0]].size < kPieceBytes) continue;
        pieces.push_back(std::move(piece));
        piece.clear();
      }
    }
    std::size_t rounds = 0;
    for (const auto& run : runs)
      rounds = std::max(rounds, run.size());
    for (std::size_t round = 0; round < rounds; ++round)
      for (auto& run : runs)
        if (round < run.size() && !run[round].empty()) pieces.push_back(std::move(run[round]));
    folders = runs.size();
    return pieces;
  }

  // Copies the files the walk has left to do, several at once, and tells their outcome in the walk's order
  // as soon as it is known: progress for each file up to the first that failed or was cut short by a
  // cancel (or never begun), then that failure.
  std::expected<void, std::string> flush() {
    std::size_t folders = 0;
    const auto pieces = pieces_of_work(folders);
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < steps.size(); ++i)
      if (steps[i].kind == CopyStep::Kind::File) files.push_back(i);
    std::atomic<std::size_t> first_failed{steps.size()};
    std::mutex told_mutex;
    std::size_t told = 0;  // files whose progress went out, a beginning of `files`
    const auto tell_finished = [&] {
      while (told < files.size()) {
        const CopyStep& step = steps[files[told]];
        if (!step.finished || step.err != 0) return;
        hooks.file_done(step.bytes);
        ++told;
      }
    };
    const auto copy_piece = [&](std::size_t n) {
      for (const std::size_t i : pieces[n]) {
        // A file after one that failed would be taken back; one after a cancel is not begun.
        if (i > first_failed.load(std::memory_order_relaxed) || hooks.cancelled()) return;
        CopyStep& step = steps[i];
        const int err =
            copy_file_under_free_name(step.source, step.target, hooks.cancelled, next_name(step.wanted));
        if (err && err != ECANCELED) {
          std::size_t earlier = first_failed.load();
          while (i < earlier && !first_failed.compare_exchange_weak(earlier, i)) {
          }
        }
        std::lock_guard lock(told_mutex);
        step.err = err;
        step.finished = true;
        tell_finished();
      }
    };
    // More workers than a few per folder only wait for each other's changes to it.
    const std::size_t helpers =
        std::min({fw::spare_workers(), folders * kWorkersPerFolder - 1, pieces.size() - 1});
    std::atomic<std::size_t> next{0};
    if (!pieces.empty()) {
      fw::share_work(helpers, [&] {
        for (std::size_t n; (n = next.fetch_add(1)) < pieces.size();)
          copy_piece(n);
      });
    }
    // Items that took another free name are claimed under it.
    for (const std::size_t i : files) {
      const CopyStep& step = steps[i];
      if (!step.wanted.empty() && step.target != item_targets[step.item]) {
        item_targets[step.item] = step.target;
        claim(step.target);
      }
    }
    std::expected<void, std::string> outcome;
    if (told < files.size()) {
      const CopyStep& cut = steps[files[told]];
      // A file cut short by a cancel counts as success: the copy ends there.
      if (cut.finished && cut.err != ECANCELED) {
        outcome =
            std::unexpected(std::string(cut.entry ? texts.entry : texts.item) + copy_error_text(cut.err));
        failed_item = cut.item;
        failed_at = cut.target;
      }
      if (!cut_item) cut_item = cut.item;
      undo_after(files[told]);
    }
    steps.clear();
    pending_files = 0;
    pending_bytes = 0;
    return outcome;
  }

  std::expected<void, std::string> add_file(const std::string& source, const std::string& target,
                                            std::uint64_t size, std::uint64_t progress_bytes, bool entry,
                                            const std::string& wanted) {
    steps.push_back({.kind = CopyStep::Kind::File,
                     .target = target,
                     .item = item(),
                     .source = source,
                     .bytes = progress_bytes,
                     .size = size,
                     .entry = entry,
                     .wanted = wanted});
    ++pending_files;
    pending_bytes = add_saturating(pending_bytes, size);
    if (pending_files < kBatchFiles && pending_bytes < kBatchBytes) return {};
    return flush();
  }

  // A failure of the walk at target.
  std::unexpected<std::string> failed_here(const std::string& target, std::unexpected<std::string> error) {
    failed_at = target;
    return error;
  }

  // The folders that a failed item's copy made and that hold nothing, from where it failed up to its
  // target: an item that failed leaves no empty folder behind (a move across file systems would otherwise
  // leave one beside the source it kept).
  void take_back_empty_folders() {
    if (!failed_at || !failed_item || *failed_item >= item_targets.size()) return;
    const std::string& top = item_targets[*failed_item];
    for (std::string folder = *failed_at; is_same_or_below(folder, top); folder = parent_of(folder)) {
      if (made_folders.contains(folder)) {
        if (::rmdir(folder.c_str()) != 0) break;
      } else if (folder != *failed_at) {
        break;
      }
      if (folder == top) break;
    }
    failed_at.reset();
  }

  // wanted: of an item that may take another free name (add); never of an entry.
  std::expected<void, std::string> copy(const std::string& source, std::string target, bool entry,
                                        const std::string& wanted = {}) {
    const std::string_view unreadable = entry ? texts.entry : texts.item;
    struct stat own {};
    if (::lstat(source.c_str(), &own) != 0) return failed_here(target, failure(unreadable, errno));
    if (!entry && S_ISDIR(own.st_mode)) {
      // A folder copied into its own subtree would grow while it is read.
      const auto from = real_path(source);
      const std::string parent = parent_of(target);
      const auto into = real_path(parent.empty() ? "." : parent);
      if (from && into && is_same_or_below(*into, *from))
        return failed_here(target, std::unexpected(core::os_error_text(EINVAL)));
    }
    struct stat followed = own;
    // A link that leads nowhere readable (dangling, a loop, too long a chain) has no contents to copy: the
    // link itself is what the tree holds, as cp -a keeps it.
    const bool leads_nowhere = S_ISLNK(own.st_mode) && ::stat(source.c_str(), &followed) != 0;
    // Entering a link to a folder would copy what it leads to (the home folder, "/", the tree itself) under
    // totals that never counted it; the link itself is what the tree holds.
    if (S_ISLNK(own.st_mode) && (leads_nowhere || S_ISDIR(followed.st_mode))) {
      const int err = make_under_free_name(target, next_name(wanted),
                                           [&](const std::string& name) { return copy_link(source, name); });
      if (!wanted.empty()) retarget(target);
      if (err) return failed_here(target, failure(unreadable, err));
      steps.push_back({.kind = CopyStep::Kind::Link, .target = target, .item = item()});
      return {};
    }
    if (!S_ISDIR(followed.st_mode)) {
      // A link's own size: it adds to the bytes no more than it added to the totals.
      return add_file(source, target, static_cast<std::uint64_t>(followed.st_size),
                      S_ISLNK(own.st_mode) ? 0 : static_cast<std::uint64_t>(own.st_size), entry, wanted);
    }
    const Inode id{followed.st_dev, followed.st_ino};
    if (seen(id)) return failed_here(target, std::unexpected(core::os_error_text(ELOOP)));
    if (auto made = make_folder(target, wanted); !made)
      return failed_here(target, std::unexpected(made.error()));
    // An item made whole beside its target is known to the journal before anything is in it.
    if (!entry && made_folders.contains(target))
      if (const int err = note_made_temporary(target)) return failed_here(target, failure(texts.folder, err));
    // Another file system is not entered: its mount point becomes an empty folder.
    auto folder = DirReader::open(source);
    if (!folder) return failed_here(target, failure(texts.listing, errno));
    if (!root_device) {
      root_device = folder->device();
    } else if (!folder->stays_on(*root_device)) {
      return {};
    }
    open_sources.push_back(id);
    std::vector<std::string> names;
    errno = 0;
    while (const char* name = folder->next())
      names.emplace_back(name);
    if (errno) return failed_here(target, std::unexpected(core::last_os_error_text()));
    for (const auto& name : names) {
      if (hooks.cancelled()) break;
      if (auto done = copy(join_path(source, name), join_path(target, name), true); !done) return done;
    }
    open_sources.pop_back();
    return {};
  }

  std::expected<void, std::string> add(const std::string& source, const std::string& target,
                                       const std::string& wanted) {
    if (round_over) {
      item_targets.clear();
      round_over = false;
    }
    failed_item.reset();
    failed_at.reset();
    item_targets.push_back(target);
    claim(target);
    root_device.reset();
    open_sources.clear();
    made_targets.clear();
    auto walked = copy(source, target, false, wanted);
    if (walked) return walked;
    // Files met before the failure come first: one of them failing is the batch's failure.
    auto flushed = flush();
    if (flushed && !failed_item) failed_item = item();
    take_back_empty_folders();
    return flushed ? walked : flushed;
  }

  std::expected<std::size_t, std::string> finish() {
    failed_item.reset();
    failed_at.reset();
    auto flushed = flush();
    if (!flushed) take_back_empty_folders();
    std::size_t standing = item_targets.size();
    if (cut_item) {
      struct stat own {};
      standing = *cut_item + (::lstat(item_targets[*cut_item].c_str(), &own) == 0 ? 1 : 0);
    }
    round_over = true;
    claimed.clear();
    claimed_real.clear();
    real_folders.clear();
    made_folders.clear();
    cut_item.reset();
    if (!flushed) return std::unexpected(flushed.error());
    return standing;
  }
};

CopyBatch::CopyBatch(const CopyHooks& hooks, CopyTexts texts, FreeNamer namer)
    : walk_(std::make_unique<Walk>(Walk{.hooks = hooks, .texts = texts, .namer = std::move(namer)})) {}

CopyBatch::~CopyBatch() = default;

bool CopyBatch::claims(const std::string& target) const {
  return walk_->claimed.contains(target);
}

bool CopyBatch::holds(const std::string& path) {
  return walk_->holds(path);
}

std::expected<void, std::string> CopyBatch::add(const std::string& source, const std::string& target,
                                                const std::string& wanted) {
  return walk_->add(source, target, wanted);
}

const std::vector<std::string>& CopyBatch::targets() const {
  return walk_->item_targets;
}

std::expected<std::size_t, std::string> CopyBatch::finish() {
  return walk_->finish();
}

std::size_t CopyBatch::whole_before_failure() const {
  return walk_->failed_item.value_or(0);
}

void measure_transfer_totals(const std::string& path, TransferTotals& totals) {
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0) return;
  if (S_ISREG(own.st_mode)) {
    totals.bytes = add_saturating(totals.bytes, static_cast<std::uint64_t>(own.st_size));
    totals.files = add_saturating(totals.files, 1);
  } else if (S_ISDIR(own.st_mode)) {
    if (auto folder = DirReader::open(path)) measure_folder(*folder, folder->device(), totals);
  }
}

std::string free_transfer_target(const std::string& target) {
  if (!taken(target)) return target;
  const std::string name = last_component(target).value_or("");
  const std::string folder = parent_of(target);
  const auto dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot != 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : "";
  for (int n = 1; n <= 999; ++n) {
    std::string candidate = join_path(folder, fitted_name(stem, " (" + std::to_string(n) + ")" + ext));
    if (!taken(candidate)) return candidate;
  }
  return join_path(folder, fitted_name(stem, "_" + std::to_string(core::now_ms()) + ext));
}

bool target_holds_source(const std::string& source, const std::string& target) {
  struct stat src_own {
  }, tgt_own{};
  if (::lstat(source.c_str(), &src_own) != 0 || ::lstat(target.c_str(), &tgt_own) != 0) return false;
  if (src_own.st_dev == tgt_own.st_dev && src_own.st_ino == tgt_own.st_ino) return true;
  struct stat src_followed {};
  if (::stat(source.c_str(), &src_followed) == 0 && src_followed.st_dev == tgt_own.st_dev &&
      src_followed.st_ino == tgt_own.st_ino)
    return true;
  if (!S_ISDIR(tgt_own.st_mode)) return false;
  const auto into = resolved_entry(target);
  if (!into) return false;
  // What is copied is reached both through the source's own path and through what a link there leads to.
  for (const auto& from : {resolved_entry(source), real_path(source)})
    if (from && is_same_or_below(*from, *into)) return true;
  return false;
}

std::expected<std::string, std::string> copy_tree(const std::string& source, const std::string& target,
                                                  const CopyHooks& hooks, CopyTexts texts, FreeNamer namer,
                                                  const std::string& wanted) {
  CopyBatch batch(hooks, texts, std::move(namer));
  auto added = batch.add(source, target, wanted);
  auto finished = batch.finish();
  if (!added) return std::unexpected(added.error());
  if (!finished) return std::unexpected(finished.error());
  std::string made = batch.targets().empty() ? target : batch.targets().front();
  // A file or a link takes its name complete; a folder was noted as it was made.
  struct stat own {};
  const int err = ::lstat(made.c_str(), &own) == 0 && !S_ISDIR(own.st_mode) ? note_made_temporary(made) : 0;
  if (err) {
    ::unlink(made.c_str());
    return failure(texts.item, err);
  }
  return made;
}

}  // namespace kelo::files
