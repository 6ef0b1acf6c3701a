#include "files/removal.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

#include "core/errors.hpp"
#include "files/path_parts.hpp"
#include "files/removal_guard.hpp"
#include "files/remove_tree.hpp"
#include "framework/work_share.hpp"
#include "platform/trash_move.hpp"

namespace kelo::files {

namespace {

constexpr std::size_t kRemoveTogetherFrom = 64;
constexpr std::size_t kRemovePiece = 32;
constexpr std::size_t kRemoveHelpers = 7;

// Each path's outcome in request order: nothing yet, gone, or failed.
struct Outcome {
  std::optional<FsOpFailure> failure;
};

FsOpResult assemble(const std::vector<std::string>& paths, std::vector<Outcome>& outcomes) {
  FsOpResult result;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (outcomes[i].failure) {
      result.failed.push_back(std::move(*outcomes[i].failure));
    } else {
      result.succeeded.push_back(paths[i]);
    }
  }
  return result;
}

// 0 when the path is still there (its followed status can be read, or its own: a link whose target is gone
// or out of reach is itself still there), ENOENT when it is gone, else the errno that keeps us from knowing.
// Only ENOENT says "gone": a path under a folder we may not search cannot be read either, and it is very
// much still there.
int presence(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0) return 0;
  return errno;
}

std::string read_only_test(const std::string& path) {
  return is_read_only(path) ? "read_only" : "permission";
}

FsOpFailure classify_trash_error(const std::string& path, const platform::TrashError& e) {
  using platform::TrashErrorKind;
  std::string code;
  switch (e.kind) {
    case TrashErrorKind::General:
      code = e.description.find("aborted") != std::string::npos ? "locked" : "other";
      break;
    case TrashErrorKind::System:
      code = failure_code(path, e.code, Removal::Trash);
      break;
    case TrashErrorKind::Root:
    case TrashErrorKind::NotCanonical:
      code = "invalid_name";
      break;
    case TrashErrorKind::Inaccessible:
      code = presence(path) == ENOENT ? "not_found" : read_only_test(path);
      break;
    case TrashErrorKind::Other:
      code = "other";
      break;
  }
  return make_failure(path, std::move(code), e.description);
}

}  // namespace

FsOpResult trash_paths(const std::vector<std::string>& paths) {
  std::vector<Outcome> outcomes(paths.size());
  std::vector<std::size_t> movable;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (auto refused = refuse_removal(paths[i])) {
      outcomes[i].failure = std::move(*refused);
    } else {
      movable.push_back(i);
    }
  }
  std::vector<std::string> batch;
  for (const auto i : movable)
    batch.push_back(paths[i]);
  if (!batch.empty() && !platform::move_to_trash(batch)) {
    // The batch stopped somewhere: what it moved is gone, the rest goes alone so that each gets its own
    // error.
    for (const auto i : movable) {
      if (const int err = presence(paths[i]); err == ENOENT) {
        continue;
      } else if (err) {
        // What cannot be reached cannot be moved either: the reason is the one the status read gave.
        outcomes[i].failure =
            make_failure(paths[i], failure_code(paths[i], err, Removal::Trash), core::os_error_text(err));
        continue;
      }
      if (auto moved = platform::move_to_trash({paths[i]}); !moved)
        outcomes[i].failure = classify_trash_error(paths[i], moved.error());
    }
  }
  return assemble(paths, outcomes);
}

FsOpResult delete_paths(const std::vector<std::string>& paths) {
  std::vector<Outcome> outcomes(paths.size());
  std::vector<int> errors(paths.size(), 0);
  // Many paths are removed by several threads, as the entries of a large folder are (remove_tree.cpp): each
  // path's outcome is its own, whichever order they go in. The failures are classified afterwards, in the
  // request's order, on this thread.
  std::atomic<std::size_t> next{0};
  fw::share_work(paths.size() < kRemoveTogetherFrom ? 0 : std::min(fw::spare_workers(), kRemoveHelpers), [&] {
    for (std::size_t from; (from = next.fetch_add(kRemovePiece)) < paths.size();) {
      for (std::size_t i = from; i < std::min(from + kRemovePiece, paths.size()); ++i) {
        if (auto refused = refuse_removal(paths[i]))
          outcomes[i].failure = std::move(*refused);
        else
          errors[i] = remove_path(paths[i]);
      }
    }
  });
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Gone is gone, whether we removed it or it was never there.
    if (const int err = errors[i]; err && err != ENOENT && err != ENOTDIR)
      outcomes[i].failure = classify_fs_error(paths[i], err);
  }
  return assemble(paths, outcomes);
}

}  // namespace kelo::files
