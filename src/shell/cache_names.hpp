#pragma once
// Names of the image cache's files. A name encodes what the file shows, the source's modification time and
// the size, so that a file once written never needs rewriting.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelo::shell {

// 64-bit FNV-1a.
std::uint64_t fnv1a64(std::string_view bytes);

// The effective sizes: the request held to the range, or the default when none is given.
std::uint32_t thumbnail_size(std::optional<std::uint32_t> requested);  // 48..512, default 128
std::uint32_t icon_size(std::optional<std::uint32_t> requested);       // 16..256, default 64

// "{hash}_{modifiedMs}_{size}" over the source's bytes exactly as given.
std::string thumbnail_stem(std::string_view source, std::int64_t modified_ms, std::uint32_t size);
// "icon_v4_{hash}_{modifiedMs}_{size}" over the source with "/" made "\", its case kept: Linux names that
// differ only in case are two items, and two requests for them at once must not claim one file.
std::string icon_cache_key(std::string_view source, std::int64_t modified_ms, std::uint32_t size);

}  // namespace kelo::shell
