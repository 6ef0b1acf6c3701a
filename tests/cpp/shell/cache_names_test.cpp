/*
 * Pins the names and sizes of cached images to fixed values. A changed hash or format would give
 * existing items other names, so images stored under the old ones would no longer be found.
 */
#include <gtest/gtest.h>

#include "shell/cache_names.hpp"

namespace kelo::shell {
namespace {

// The value for empty input is the FNV-1a starting value, as no byte has been mixed in.
TEST(CacheNames, Fnv1a64KnownValues) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
}

TEST(CacheNames, Stems) {
  EXPECT_EQ(thumbnail_stem("abc", 0, 128), "e71fa2190541574b_0_128");
  // This hash prints as 14 digits, not 16, so padding it would change the name.
  EXPECT_EQ(thumbnail_stem("baa", -12, 48), "39231913392937_-12_48");  // no leading zeros
  EXPECT_EQ(icon_cache_key("C:/Users/ABC", 5, 64), "icon_v4_ef0f6d171a535b68_5_64");
  // Backslashes and slashes count as the same separator in icon keys.
  EXPECT_EQ(icon_cache_key("C:\\Users\\ABC", 5, 64), icon_cache_key("C:/Users/ABC", 5, 64));
  // Names that differ only in case are two items with an image each.
  EXPECT_NE(icon_cache_key("/d/Readme.txt", 0, 48), icon_cache_key("/d/README.txt", 0, 48));
  EXPECT_EQ(icon_cache_key("/X/ΟΔΟΣ", 0, 16), "icon_v4_750d995c0619e1ee_0_16");
  EXPECT_NE(thumbnail_stem("/a/B.png", 0, 128), thumbnail_stem("/a/b.png", 0, 128));
}

// Thumbnails are held to 48 to 512 and icons to 16 to 256, with 128 and 64 when no size is
// requested. A request for 300 thus stays 300 for a thumbnail and becomes 256 for an icon.
TEST(CacheNames, SizesAreClamped) {
  struct Case {
    std::optional<std::uint32_t> requested;
    std::uint32_t thumbnail, icon;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, 128, 64},
                                         {0, 48, 16},
                                         {8, 48, 16},
                                         {10, 48, 16},
                                         {100, 100, 100},
                                         {300, 300, 256},
                                         {1000, 512, 256},
                                         {4096, 512, 256},
                                         {UINT32_MAX, 512, 256}}) {
    EXPECT_EQ(thumbnail_size(c.requested), c.thumbnail);
    EXPECT_EQ(icon_size(c.requested), c.icon);
  }
}

}  // namespace
}  // namespace kelo::shell
