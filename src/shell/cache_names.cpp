/*
 * Builds cache names from a hash of the source text, its modification time and a size. Equal
 * inputs must keep giving equal names, or files already cached are no longer found.
 */
#include "shell/cache_names.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace kelo::shell {

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// No request gives 128, 20 gives 48 and 1000 gives 512.
std::uint32_t thumbnail_size(std::optional<std::uint32_t> requested) {
  return std::clamp<std::uint32_t>(requested.value_or(128), 48, 512);
}

std::uint32_t icon_size(std::optional<std::uint32_t> requested) {
  return std::clamp<std::uint32_t>(requested.value_or(64), 16, 256);
}

std::string thumbnail_stem(std::string_view source, std::int64_t modified_ms, std::uint32_t size) {
  // The longest stem is 16 + 1 + 20 + 1 + 10 characters and the NUL, 49 in all.
  char stem[64];
  std::snprintf(stem, sizeof stem, "%" PRIx64 "_%" PRId64 "_%" PRIu32, fnv1a64(source), modified_ms, size);
  return stem;
}

std::string icon_cache_key(std::string_view source, std::int64_t modified_ms, std::uint32_t size) {
  std::string normal(source);
  std::replace(normal.begin(), normal.end(), '/', '\\');
  char stem[80];
  std::snprintf(stem, sizeof stem, "icon_v%d_%" PRIx64 "_%" PRId64 "_%" PRIu32, 4, fnv1a64(normal),
                modified_ms, size);
  return stem;
}

}  // namespace kelo::shell
