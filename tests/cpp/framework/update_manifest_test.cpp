/*
 * Feeds version strings and whole update manifests to the parser and checks which become an
 * update, which mean nothing new, and which are errors. The version tests come first, because the
 * manifest tests build on that ordering. The manifest tests compose their JSON with one helper and
 * hold the running version at 1.0.3. A read has two layers: the outer result fails when the
 * manifest is unusable, and the inner optional is empty when it offers nothing newer.
 */
#include "framework/update_manifest.hpp"

#include <gtest/gtest.h>

#include "framework/semver.hpp"

namespace kelo::fw {
namespace {

TEST(SemVerTest, OnlyAStrictlyNewerVersionCounts) {
  struct Case {
    const char* version;
    bool newer;
  };
  // Numbers compare by value, so 1.0.10 beats 1.0.3 although its text sorts lower. Build metadata
  // does not count (1.0.3+build.7 equals 1.0.3), and a pre-release sits below its own release but
  // above earlier ones: 1.0.3-rc.1 is older, 1.0.4-rc.1 newer. The last row is the largest
  // unsigned 64-bit number.
  for (const auto& c : {Case{"1.0.4", true}, Case{"1.0.3", false}, Case{"1.0.2", false}, Case{"1.0.10", true},
                        Case{"1.1.0", true}, Case{"2.0.0", true}, Case{"0.9.99", false},
                        Case{"1.0.3+build.7", false}, Case{"1.0.3-rc.1", false}, Case{"1.0.4-rc.1", true},
                        Case{"10.0.0", true}, Case{"1.0.18446744073709551615", true}}) {
    const auto got = is_newer_version(c.version, "1.0.3");
    ASSERT_TRUE(got) << c.version << ": " << got.error();
    EXPECT_EQ(*got, c.newer) << c.version;
  }
}

// Only neighbours are compared, in both directions, so the list has to stay in ascending order.
// Numeric identifiers order by value (2 before 10) and below words, a longer list of identifiers
// follows its own prefix (alpha, then alpha.1), and the bare release ends the list.
TEST(SemVerTest, PreReleasesOrderByTheirIdentifiers) {
  const char* ascending[] = {"1.0.0-1",       "1.0.0-2",       "1.0.0-10",       "1.0.0-alpha",
                             "1.0.0-alpha.1", "1.0.0-alpha.2", "1.0.0-alpha.10", "1.0.0-alpha.beta",
                             "1.0.0-beta",    "1.0.0-rc.1",    "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto a = parse_semver(ascending[i]);
    const auto b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_TRUE(compare_semver(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_semver(*b, *a) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
}

// The last entry is well formed but its patch number does not fit in 64 bits: it has to be
// refused, not wrapped to a small number that would look older.
TEST(SemVerTest, MalformedVersionsAreRefused) {
  for (const char* text :
       {"", "1", "1.0", "1.0.3.1", "v1.0.4", "01.0.4", "1.00.4", "1.0.-4", "1..4", "1.0.4-", "1.0.4-01",
        "1.0.4-a..b", "1.0.4+", "1.0.4 ", " 1.0.4", "1.0.4-é", "a.b.c", "1.0.99999999999999999999"})
    EXPECT_FALSE(parse_semver(text)) << '"' << text << '"';
}

constexpr std::string_view kCurrent = "1.0.3";

// The extra text lands between the version and "platforms", so it must start with its own comma,
// or be empty. Nothing is escaped: a quote in an argument would break the JSON.
std::string manifest(
    std::string_view version, std::string_view platform = "linux-x86_64",
    std::string_view extra = R"(, "notes": "修复若干问题", "pub_date": "2025-02-01T08:00:00Z")") {
  return R"({"version": ")" + std::string(version) + "\"" + std::string(extra) + R"(, "platforms": {")" +
         std::string(platform) + R"(": {"url": "https://example.test/kelo", "signature": "c2ln"}}})";
}

TEST(UpdateManifestTest, ANewerVersionBringsThisPlatformsPackage) {
  const auto read = read_update_manifest(manifest("1.0.4"), "linux-x86_64", kCurrent);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read->has_value());
  const UpdateManifest& m = **read;
  EXPECT_EQ(m.version, "1.0.4");
  EXPECT_EQ(m.notes, "修复若干问题");
  EXPECT_EQ(m.pub_date, "2025-02-01T08:00:00Z");
  EXPECT_EQ(m.url, "https://example.test/kelo");
  EXPECT_EQ(m.signature, "c2ln");

  // An empty extra leaves both optional fields out. They must come back unset, and the package is
  // still offered.
  const auto bare = read_update_manifest(manifest("1.0.4", "linux-x86_64", ""), "linux-x86_64", kCurrent);
  ASSERT_TRUE(bare && bare->has_value());
  EXPECT_FALSE((*bare)->notes);
  EXPECT_FALSE((*bare)->pub_date);
}

// The version is judged before the platforms: 1.0.3 with only a Windows package is no update,
// while 1.0.4 with the same package is an error in the next test.
TEST(UpdateManifestTest, NoNewerVersionIsNoUpdateEvenWithoutAPackageForThisPlatform) {
  for (const auto& text : {manifest("1.0.3"), manifest("1.0.2"), manifest("1.0.3", "windows-x86_64")}) {
    const auto read = read_update_manifest(text, "linux-x86_64", kCurrent);
    ASSERT_TRUE(read) << read.error();
    EXPECT_FALSE(read->has_value()) << text;
  }
}

TEST(UpdateManifestTest, UnusableManifestsAreFailuresNotUpdates) {
  struct Case {
    std::string text;
    const char* says;
  };
  for (const auto& c : {
           Case{manifest("1.0.4", "windows-x86_64"), "no package for linux-x86_64"},
           Case{"{\"version\": \"1.0.4\"}", "no \"platforms\""},
           Case{"{\"notes\": \"x\"}", "no \"version\""},
           Case{manifest("v1.0.4"), "not a semantic version"},
           Case{manifest("1.0.4", "linux-x86_64", R"(, "notes": 5)"), "\"notes\" is not a text"},
           Case{R"({"version": "1.0.4", "platforms": {"linux-x86_64": {"url": "https://x/y"}}})",
                "no \"signature\" for linux-x86_64"},
           Case{"[1, 2]", "not a JSON object"},
           Case{"<html>503</html>", "not valid JSON"},
           Case{"", "not valid JSON"},
       }) {
    const auto read = read_update_manifest(c.text, "linux-x86_64", kCurrent);
    ASSERT_FALSE(read) << c.text;
    EXPECT_NE(read.error().find(c.says), std::string::npos) << c.text << " -> " << read.error();
  }
}

}  // namespace
}  // namespace kelo::fw
