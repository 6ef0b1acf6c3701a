#pragma once
// The desktop's list of recently used files ($XDG_DATA_HOME/recently-used.xbel).
#include <cstdint>
#include <string>
#include <vector>

namespace kelo::platform {

inline constexpr std::uint64_t kRecentListMaxBytes = 16 * 1024 * 1024;

struct RecentFile {
  std::string path;          // a local file name (from a file:// URI)
  std::int64_t modified_ms;  // when the entry was last recorded; 0 before 1970
};

// Local files only, in the list's order. A missing, unreadable, oversized or malformed list gives none.
std::vector<RecentFile> recent_files(std::uint64_t max_bytes = kRecentListMaxBytes);

}  // namespace kelo::platform
