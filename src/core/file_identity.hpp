#pragma once
// What a stat tells of a file's version: where it is (device, inode), its size and its change times in
// nanoseconds. A copy of a file kept in memory is current while the identity it was read under still holds.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kelo::core {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;

  static FileIdentity of(const struct stat& st);
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what path names, through links; none when it cannot be stat'ed.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Timestamps come from a clock that advances in ticks (and some file systems keep whole or even seconds), so
// a second change within the tick of the first can leave the identity as it was. Every change sets ctime to
// the present, which no program can set back; once ctime is older than this the next change is certain to
// show.
inline constexpr std::chrono::seconds kIdentitySettleTime{3};

// Whether a copy read after a stat taken at stat_time_ns (the real-time clock, read before the stat) may be
// trusted as long as the identity holds: its ctime was kIdentitySettleTime or more in the past by then.
bool identity_settled(const FileIdentity& identity, std::int64_t stat_time_ns);

// The real-time clock in nanoseconds, the clock file timestamps are taken from.
std::int64_t realtime_ns();

}  // namespace kelo::core
