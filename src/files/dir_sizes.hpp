#pragma once
// Sizes of folder trees for the panes' size column: walked on the blocking pool, kept for 60 s, superseded by
// a newer request or stopped by cancel_dir_sizes.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/json.hpp"
#include "framework/ipc.hpp"

namespace kelo::files {

inline constexpr std::int64_t kDirSizeFreshMs = 60'000;
inline constexpr std::size_t kDirSizeCacheCapacity = 10'000;

struct DirSize {
  std::uint64_t bytes = 0;
  std::uint64_t file_count = 0;
};

// What a write of Kelo's touches, as the cache compares folders: locations (resolved, see dir_size_touch)
// with everything in and below them, and so every folder that holds one.
struct DirSizeTouch {
  // Looked up by parts of a path without copying them: every drop compares every folder kept.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Paths = std::unordered_set<std::string, Hash, std::equal_to<>>;
  Paths at;
  Paths above;  // the folders holding the locations
  // The folder's size may have changed, or the folder itself was moved or removed.
  bool overlaps(const std::string& folder) const;
};

// The locations of a write into the folder `into` (may be empty: none) and of the items `items` (made,
// removed or renamed): an item by its folder resolved and its own name kept (a link is the link), a folder
// written into by its own path resolved as well, since what is written lands where its links lead.
DirSizeTouch dir_size_touch(const std::string& into, const std::vector<std::string>& items);

// The last measurement of each path, least recently used dropped first once it holds `capacity` paths.
//
// Kelo's own writes make what is kept of the folders they touch wrong: a write drops the sizes of the
// folders at, below and above its locations, and a measurement keeps its result only when no write touched
// its folder from before the walk began to its end (a size walked while a job copies into the folder would
// be a figure half-way). The cache cannot know of other programs' writes: those wait out the 60 s, or a
// request that asks to measure anew.
class DirSizeCache {
 public:
  explicit DirSizeCache(std::size_t capacity = kDirSizeCacheCapacity) : capacity_(capacity) {}
  // The size measured less than 60 s before now (a measurement in the future counts as fresh).
  std::optional<DirSize> fresh(const std::string& path, std::int64_t now_ms);
  std::size_t size() const;

  // One walk of the folder at `path`, begun when this is made (before the walk) and ended when it goes.
  class Measurement {
   public:
    Measurement(DirSizeCache& cache, std::string path);
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;
    ~Measurement();
    // Keeps the walk's result unless a write touched the folder since the walk began or still does; true
    // when kept.
    bool keep(DirSize size, std::int64_t now_ms);

   private:
    DirSizeCache& cache_;
    std::string path_;
    std::string real_;
    std::uint64_t started_;
  };

  // A write (a transfer job, a rename): from its begin to its end nothing it touches is kept, and what was
  // kept of it goes at both ends.
  std::uint64_t begin_write(DirSizeTouch touch);
  void end_write(std::uint64_t write);

 private:
  struct Slot {
    std::string path;
    std::string real;  // the folder the walk read, resolved; the path itself when it could not be
    DirSize size;
    std::int64_t computed_ms;
  };
  using Touch = std::shared_ptr<const DirSizeTouch>;
  void drop_touched_locked(const DirSizeTouch& touch);
  void end_measurement_locked(std::uint64_t started);

  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::list<Slot> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Slot>::iterator> index_;
  // Moves on with every write's start and end; a walk notes where it stood when it began.
  std::uint64_t epoch_ = 0;
  std::multiset<std::uint64_t> measuring_;  // the epochs the walks under way began at
  std::map<std::uint64_t, Touch> writing_;  // writes under way, by their start
  // Writes ended while a walk was under way, with the epoch of their end; kept until no walk under way
  // began before that end.
  std::vector<std::pair<std::uint64_t, Touch>> ended_;
};

struct DirSizeState {
  std::atomic<bool> cancel{false};
  std::atomic<std::uint64_t> generation{0};
  DirSizeCache cache;
};

// A write of Kelo's into `into` or at `items` (see dir_size_touch), from this being made to end() or its
// destruction: the sizes kept of the folders it touches go at both ends, and a size measured of one of them
// meanwhile is answered but not kept. Every command that makes, removes, renames or fills something holds
// one around its write (a failure may have done part of it).
class DirSizeWrite {
 public:
  DirSizeWrite(fw::App& app, const std::string& into, const std::vector<std::string>& items);
  DirSizeWrite(const DirSizeWrite&) = delete;
  DirSizeWrite& operator=(const DirSizeWrite&) = delete;
  ~DirSizeWrite() { end(); }
  void end();

 private:
  DirSizeCache* cache_ = nullptr;  // none in an app without the size state
  std::uint64_t write_ = 0;
};

// A folder measured, or one that could not be listed: then `error` says why, and there is no size (the
// answer's element is {"path", "error"}), so that no page takes it for an empty folder.
struct DirSizeResult {
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t file_count = 0;
  std::optional<std::string> error;
};

core::OrderedJson write_dir_size_results(const std::vector<DirSizeResult>& results);

// Sums the plain files below a folder, links neither counted nor followed, other file systems not entered.
// `stop` is asked before each entry and each subfolder; once it says yes the sum is incomplete. The errno
// when the folder itself cannot be listed (a path that is refused, missing, not a folder or not readable);
// what cannot be read below it adds nothing.
std::expected<DirSize, int> dir_size_walk(const std::string& folder, const std::function<bool()>& stop);

// The blocking part of calc_dir_sizes; `progress` receives every result so far after each fresh walk. With
// `anew`, every path is walked whatever the cache holds (the user's refresh: a program other than Kelo may
// have written meanwhile), and the results are kept as any others.
std::vector<DirSizeResult> calc_dir_sizes_blocking(
    DirSizeState& state, const std::vector<std::string>& paths,
    const std::function<void(const std::vector<DirSizeResult>&)>& progress, bool anew = false);

fw::CommandResult cmd_calc_dir_sizes(fw::Invocation& inv);
fw::CommandResult cmd_cancel_dir_sizes(fw::Invocation& inv);

}  // namespace kelo::files
