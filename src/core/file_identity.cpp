/*
 * Turns stat results into comparable identities and judges when one is old enough to rely on. A
 * caller takes realtime_ns first, then file_identity, and passes both to identity_settled.
 */
#include "core/file_identity.hpp"

#include <ctime>

namespace kelo::core {

namespace {

std::int64_t to_ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, to_ns(st.st_mtim), to_ns(st.st_ctim)};
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity::of(st);
}

bool identity_settled(const FileIdentity& identity, std::int64_t stat_time_ns) {
  // A ctime of 10 s is settled for a stat at 13 s but not at 12.9 s.
  return stat_time_ns - identity.ctime_ns >=
         std::chrono::duration_cast<std::chrono::nanoseconds>(kIdentitySettleTime).count();
}

std::int64_t realtime_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return to_ns(now);
}

}  // namespace kelo::core
