/*
 * Feeds fixed inputs to the asset helpers and to the loopback transport's token and id helpers,
 * and compares the results directly, with no server running. The range cases share one table and a
 * resource length of 100 bytes. The embedded-page test walks the list of built-in files and looks
 * each one up by its own path, so a listed file that cannot be found fails the test.
 */
#include "framework/assets.hpp"

#include <gtest/gtest.h>

#include "framework/transport/loopback.hpp"

namespace kelo::fw {
namespace {

TEST(AssetsTest, RangeHeaders) {
  struct Case {
    const char* header;
    RangeKind kind;
    std::uint64_t first;
    std::uint64_t last;
  };
  // Malformed, reversed, multi-part and foreign-unit headers fall back to Whole instead of
  // failing. The last row is 2^64, one more than a 64-bit integer holds: wrapped to 0 it would
  // read like "bytes=-0" and give Unsatisfiable.
  const Case cases[] = {
      {"", RangeKind::Whole, 0, 0},
      {"bytes=0-9", RangeKind::Partial, 0, 9},
      {"bytes=5-", RangeKind::Partial, 5, 99},
      {"bytes=-10", RangeKind::Partial, 90, 99},
      {"bytes=-1000", RangeKind::Partial, 0, 99},
      {"bytes=90-5000", RangeKind::Partial, 90, 99},
      {"bytes=100-", RangeKind::Unsatisfiable, 0, 0},
      {"bytes=-0", RangeKind::Unsatisfiable, 0, 0},
      {"bytes=9-3", RangeKind::Whole, 0, 0},
      {"bytes=0-1,4-5", RangeKind::Whole, 0, 0},
      {"items=0-1", RangeKind::Whole, 0, 0},
      {"bytes=a-b", RangeKind::Whole, 0, 0},
      {"bytes=-18446744073709551616", RangeKind::Whole, 0, 0},
  };
  for (const auto& c : cases) {
    const RangeRequest r = parse_range(c.header, 100);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // Both ends are inclusive, so of 100 bytes "bytes=-10" means 90 to 99. The zeros in the other
    // rows are fillers and are not compared.
    if (c.kind == RangeKind::Partial) {
      EXPECT_EQ(r.range.first, c.first) << c.header;
      EXPECT_EQ(r.range.last, c.last) << c.header;
    }
  }
  // An empty resource has no byte 0, so even an open range from the start cannot be met.
  EXPECT_EQ(parse_range("bytes=0-", 0).kind, RangeKind::Unsatisfiable);
}

TEST(AssetsTest, AssetPathsAreOneDecodedAbsoluteComponent) {
  EXPECT_EQ(asset_path_from_url_path("/asset/%2Fhome%2Fu%2Fa%20b%23.png"), "/home/u/a b#.png");
  EXPECT_EQ(asset_path_from_url_path("/asset/%2F%E5%9B%BE"), "/图");
  // An empty result means refusal: here for a path that is not absolute, then for a decoded NUL, a
  // bad escape and a different prefix.
  EXPECT_EQ(asset_path_from_url_path("/asset/relative"), "");
  EXPECT_EQ(asset_path_from_url_path("/asset/%2Fa%00b"), "");
  EXPECT_EQ(asset_path_from_url_path("/asset/%zz"), "");
  EXPECT_EQ(asset_path_from_url_path("/assets/x.js"), "");
}

TEST(AssetsTest, EmbeddedPagesAreFoundByPathWithTheirType) {
  const auto page = find_page_file("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_NE(page->bytes->find("<html lang=\"zh-CN\">"), std::string::npos);
  EXPECT_FALSE(find_page_file("/index.html?host=board"));  // the server strips the query before the lookup
  EXPECT_FALSE(find_page_file("/nothing.html"));
  int scripts = 0;
  for (const auto& file : embedded_files()) {
    const auto found = find_page_file(file.path);
    ASSERT_TRUE(found) << file.path;
    EXPECT_EQ(found->bytes->size(), file.original_size);
    if (found->content_type == "text/javascript") ++scripts;
  }
  // This count has to change whenever an embedded script is added or removed.
  EXPECT_EQ(scripts, 3);
  EXPECT_EQ(content_type_for("/x/Photo.JPG"), "image/jpeg");
  EXPECT_EQ(content_type_for("/x.dir/noext"), "application/octet-stream");
}

TEST(LoopbackTest, TokensAndLeadingIds) {
  const std::string a = transport::new_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, transport::new_token());
  EXPECT_TRUE(transport::tokens_equal(a, a));
  EXPECT_FALSE(transport::tokens_equal(a, a.substr(1)));
  EXPECT_FALSE(transport::tokens_equal(a, std::string(64, '0')));

  EXPECT_EQ(transport::leading_call_id(R"({"id":42,"cmd":"x"})"), 42u);
  EXPECT_EQ(transport::leading_call_id(" {\n \"id\" : 7 }"), 7u);
  // The id counts only as the first member, and only as a non-negative whole number.
  EXPECT_FALSE(transport::leading_call_id(R"({"cmd":"x","id":1})"));
  EXPECT_FALSE(transport::leading_call_id(R"({"id":-1,"cmd":"x"})"));
  EXPECT_FALSE(transport::leading_call_id(R"({"id":1.5})"));
}

}  // namespace
}  // namespace kelo::fw
