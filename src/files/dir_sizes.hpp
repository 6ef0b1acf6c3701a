#pragma once
// Sizes of folder trees for the panes' size column: walked on the blocking pool, kept for 60 s, superseded by
// a newer request or stopped by cancel_dir_sizes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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

// The last measurement of each path, least recently used dropped first once it holds `capacity` paths.
class DirSizeCache {
 public:
  explicit DirSizeCache(std::size_t capacity = kDirSizeCacheCapacity) : capacity_(capacity) {}
  // The size measured less than 60 s before now (a measurement in the future counts as fresh).
  std::optional<DirSize> fresh(const std::string& path, std::int64_t now_ms);
  void store(const std::string& path, DirSize size, std::int64_t now_ms);
  std::size_t size() const;

 private:
  struct Slot {
    std::string path;
    DirSize size;
    std::int64_t computed_ms;
  };
  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::list<Slot> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Slot>::iterator> index_;
};

struct DirSizeState {
  std::atomic<bool> cancel{false};
  std::atomic<std::uint64_t> generation{0};
  DirSizeCache cache;
};

struct DirSizeResult {
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t file_count = 0;
};

core::OrderedJson write_dir_size_results(const std::vector<DirSizeResult>& results);

// Sums the plain files below a folder, links neither counted nor followed, other file systems not entered.
// `stop` is asked before each entry and each subfolder; once it says yes the sum is incomplete.
DirSize dir_size_walk(const std::string& folder, const std::function<bool()>& stop);

// The blocking part of calc_dir_sizes; `progress` receives every result so far after each fresh walk.
std::vector<DirSizeResult> calc_dir_sizes_blocking(
    DirSizeState& state, const std::vector<std::string>& paths,
    const std::function<void(const std::vector<DirSizeResult>&)>& progress);

fw::CommandResult cmd_calc_dir_sizes(fw::Invocation& inv);
fw::CommandResult cmd_cancel_dir_sizes(fw::Invocation& inv);

}  // namespace kelo::files
