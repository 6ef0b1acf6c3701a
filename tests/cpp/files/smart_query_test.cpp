/*
 * Builds files with known modification times, sends rules to the smart_query command and compares
 * the names in the answer, so that selection and order are checked together. The SmartQuery
 * fixture lays out a small tree aged in whole hours, and its tests add folders of their own beside
 * it. The SmartRule tests call the parts beneath the command directly where the bridge gives no
 * control over the raw text or the clock. The recent-files test writes the desktop's recently-used
 * list under XDG_DATA_HOME and removes it at the end.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/json_duplicates.hpp"
#include "core/now_ms.hpp"
#include "files/fs_fixture.hpp"
#include "files/smart_query.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;

// Sets the access and modification times to the same moment. The ASSERT returns from this helper
// only, so the calling test is marked failed but runs on.
void set_mtime_ms(const std::string& path, std::int64_t ms) {
  // Splits milliseconds into seconds and nanoseconds: 1,700,000,000,123 gives 1,700,000,000 s and
  // 123,000,000 ns. ms must not be negative, as the remainder would then give nanoseconds below
  // zero, which utimensat refuses.
  const timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
  // Without AT_SYMLINK_NOFOLLOW, a link would pass the time on to its target.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> names(const Json& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    out.push_back(e["name"]);
  return out;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the value is still returned, and the caller's own comparison reports too.
Json query(test::TestBridge& bridge, Json rule) {
  auto answer = bridge.invoke("smart_query", {{"rule", std::move(rule)}});
  EXPECT_TRUE(answer.ok) << answer.error();
  return answer.value;
}

// The tree shared by the tests below, built afresh for each of them. Ages are counted from one
// reading of the clock, so the expected order is fixed however long the files take to make.
class SmartQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::int64_t now = core::now_ms();
    // The number is the age in hours, so a smaller number comes earlier in an answer. Hidden
    // files, a hidden folder and a name that is only an extension are included on purpose.
    const std::pair<const char*, std::int64_t> files[] = {
        {"photo.JPG", 5},  {"song.flac", 4},      {"notes.md", 3},     {".png", 2},
        {"run.sh", 1},     {"Archive.tar.gz", 6}, {"sub/deep.png", 7}, {".hidden/inside.txt", 8},
        {".secret.txt", 9}};
    for (const auto& [name, hours] : files)
      set_mtime_ms(s.file(std::string("root/") + name, "x"), now - hours * 3'600'000);
    // The folder's time is set after the loop, because creating deep.png in it changed its time to
    // the present.
    set_mtime_ms(s / "root/sub", now - 10 * 3'600'000);
    s.link("root/link-to-sub", s / "root/sub");
  }
  test::TestBridge bridge;
  ScratchDir s;
};

TEST_F(SmartQuery, CategoriesAndTheFolderRule) {
  const std::string root = s / "root";
  struct Case {
    Json rule;
    std::vector<std::string> expected;  // newest first
  };
  // An absent category list means files of every kind, but an empty one matches nothing.
  // Categories and name parts ignore case: "P" finds photo.JPG. Zero days means no time limit.
  // 0.25 days is 6 hours, so photo.JPG at 5 hours is in and Archive.tar.gz at 6 is expected to be
  // out.
  const std::vector<Case> cases = {
      {{{"roots", Json::array()}}, {}},
      {{{"roots", {root}}, {"categories", Json::array()}}, {}},
      // Without categories files only; hidden entries left out but their folders walked; a link is matched
      // (as the file it is) but not entered.
      {{{"roots", {root}}},
       {"run.sh", "notes.md", "song.flac", "photo.JPG", "Archive.tar.gz", "deep.png", "inside.txt"}},
      {{{"roots", {root}}, {"categories", {"IMAGE"}}}, {"photo.JPG", "deep.png"}},
      {{{"roots", {root}}, {"categories", {"archive", "program"}}}, {"run.sh", "Archive.tar.gz"}},
      {{{"roots", {root}}, {"recursive", false}, {"nameContains", "P"}}, {"photo.JPG"}},
      {{{"roots", {root}}, {"modifiedWithinDays", 0}, {"categories", {"audio"}}}, {"song.flac"}},
      // Half a day: 12 hours back.
      {{{"roots", {root}}, {"modifiedWithinDays", 0.25}, {"nameContains", nullptr}},
       {"run.sh", "notes.md", "song.flac", "photo.JPG"}},
      // A root inside another gives each file once; a root that is a file is matched by itself, unless
      // hidden.
      {{{"roots", {root + "/sub", root, root + "/notes.md", root + "/.secret.txt"}},
        {"categories", {"image", "document"}}},
       {"notes.md", "photo.JPG", "deep.png", "inside.txt"}},
      {{{"roots", {root + "/missing"}}, {"source", "folders"}}, {}},
  };
  for (const auto& c : cases) {
    const Json answer = query(bridge, c.rule);
    EXPECT_EQ(names(answer), c.expected) << c.rule.dump();
  }
  // The folder and the link to it are one entry by their canonical path: whichever the listing gives first.
  const Json folders = query(bridge, {{"roots", {root}}, {"categories", {"folder"}}});
  // The root itself is no entry and .hidden is left out as hidden, so sub is the only folder that
  // remains, under one of its two names.
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0]["is_dir"], true);
  EXPECT_TRUE(folders[0]["name"] == "sub" || folders[0]["name"] == "link-to-sub");
}

TEST_F(SmartQuery, EqualTimesOrderByLowerCasedName) {
  const std::int64_t t = 1'700'000'000'000;
  for (const char* name : {"b.txt", "A.txt", "a.txt.bak", "C.txt"})
    set_mtime_ms(s.file(std::string("ties/") + name), t);
  EXPECT_EQ(names(query(bridge, {{"roots", {s / "ties"}}})),
            (std::vector<std::string>{"A.txt", "a.txt.bak", "b.txt", "C.txt"}));
}

// The limit cuts the walk, not the sorted list, so 1500 files give exactly 1000 entries. Which
// ones depends on the listing order, so only the count and the order are checked.
TEST_F(SmartQuery, KeepsTheFirstThousandTheWalkFound) {
  for (int i = 0; i < 1500; ++i)
    s.file("many/f" + std::to_string(i) + ".txt");
  const Json answer = query(bridge, {{"roots", {s / "many"}}});
  ASSERT_EQ(answer.size(), 1000u);
  // Not strictly greater, as files made this quickly can share a millisecond.
  for (std::size_t i = 1; i < answer.size(); ++i)
    EXPECT_GE(answer[i - 1]["modified_ms"], answer[i]["modified_ms"]);
}

TEST_F(SmartQuery, BadRulesAreRefusedWithTheReadersReason) {
  // The prefix is the same for every bad rule; only the reader's reason after it changes.
  const std::string prefix = "invalid args `rule` for command `smart_query`: ";
  const std::pair<Json, std::string> cases[] = {
      {Json{{"categories", {"image"}}}, "missing field `roots`"},
      {Json("folders"), "invalid type: string \"folders\", expected struct SmartRuleDto"},
      {Json{{"roots", {5}}}, "invalid type: integer `5`, expected a string"},
      {Json{{"roots", Json::array()}, {"modifiedWithinDays", "7"}},
       "invalid type: string \"7\", expected f64"},
      {Json{{"roots", Json::array()}, {"recursive", 1}}, "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& [rule, reason] : cases) {
    // Calls the bridge directly, since query() expects the call to succeed.
    auto answer = bridge.invoke("smart_query", {{"rule", rule}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), prefix + reason);
  }
  EXPECT_EQ(bridge.invoke("smart_query").error(),
            "invalid args `rule` for command `smart_query`: command smart_query missing required key rule");
  // Unknown keys are ignored.
  EXPECT_TRUE(bridge.invoke("smart_query", {{"rule", {{"roots", Json::array()}, {"extra", 1}}}}).ok);
}

TEST(SmartRule, AKeyGivenTwiceRejectsTheCall) {
  // The nested object repeats "x" before "roots" is repeated. The error must still name roots,
  // which shows that nested repeats are passed over.
  const std::string text =
      R"({"id":3,"cmd":"smart_query","args":{"rule":{"roots":["/a"],"nested":{"x":1,"x":2},"roots":[]}}})";
  fw::Invocation inv;
  inv.command = "smart_query";
  // Parsed Json holds one value per key, so the repeat can be seen only in message_text. Both
  // forms must be filled in for the command to notice it.
  inv.args = Json::parse(text)["args"];
  inv.message_text = text;
  auto answer = cmd_smart_query(inv);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "invalid args `rule` for command `smart_query`: duplicate field `roots`");

  // Only the rule's own keys count.
  EXPECT_EQ(core::duplicate_key(R"({"args":{"rule":{"roots":[],"n":{"x":1,"x":2}},"k":1,"k":2}})",
                                {"args", "rule"}, core::DuplicateScope::AtPointer),
            std::nullopt);
  // The repeated "a" sits inside an element of roots and does not count; the repeated "source"
  // belongs to the rule itself and does.
  EXPECT_EQ(core::duplicate_key(R"({"args":{"rule":{"roots":[{"a":1,"a":1}],"source":"a","source":"b"}}})",
                                {"args", "rule"}, core::DuplicateScope::AtPointer),
            "source");
  // The outermost value is an array, so the keys args and rule lead nowhere from it, and the
  // repeat inside is not searched for.
  EXPECT_EQ(core::duplicate_key(R"([{"args":{"rule":{"a":1,"a":1}}}])", {"args", "rule"},
                                core::DuplicateScope::AtPointer),
            std::nullopt);
}

TEST(SmartRule, CutoffSaturates) {
  SmartRuleDto rule;
  // This many days in milliseconds is far beyond 64 bits, so the span is held at the largest
  // value. From 1000 the subtraction still fits; from -1000 it would go below the smallest value,
  // so the cutoff stops there.
  rule.modified_within_days = 1e300;
  EXPECT_EQ(compile_smart_rule(rule, 1000).cutoff_ms, 1000 - std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(compile_smart_rule(rule, -1000).cutoff_ms, std::numeric_limits<std::int64_t>::min());
  rule.modified_within_days = -3;
  // A negative span gives no cutoff at all, rather than one in the future.
  EXPECT_FALSE(compile_smart_rule(rule, 1000).cutoff_ms.has_value());
  rule.modified_within_days = 0.5;
  // Half a day is 43,200,000 ms, which leaves a cutoff of 56,800,000.
  EXPECT_EQ(compile_smart_rule(rule, 100'000'000).cutoff_ms, 100'000'000 - 43'200'000);
}

// Seconds since the epoch as UTC text for the list. A four-digit year gives 20 characters and the
// terminator, which fits the 32 bytes.
std::string iso(std::int64_t seconds) {
  char buf[32];
  const std::time_t t = seconds;
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

TEST_F(SmartQuery, RecentFilesNewestFirstOnceEachLocalOnly) {
  const std::string a = s.file("recent/a.txt", "a");
  const std::string b = s.file("recent/b.png", "b");
  const std::string hidden = s.file("recent/.h.txt", "h");
  // A second path to a.txt. Both are recorded below with different times, to show which of them
  // stands for the file.
  const std::string alias = s.link("recent/alias.txt", a);
  const std::string xbel = std::string(std::getenv("XDG_DATA_HOME")) + "/recently-used.xbel";
  std::ofstream out(xbel);
  out << R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks">
)";
  // All three times are the same, so the result does not depend on which one is read. The address
  // is written as it is, so it must hold nothing that XML or a URI would need escaped.
  const auto mark = [&](const std::string& uri, std::int64_t when) {
    out << "<bookmark href=\"" << uri << "\" added=\"" << iso(when) << "\" modified=\"" << iso(when)
        << "\" visited=\"" << iso(when) << "\"/>\n";
  };
  // Many old entries first in the list: the newest must survive the cap of 500.
  for (int i = 0; i < 520; ++i)
    mark("file://" + s.file("old/o" + std::to_string(i) + ".log"), 1'000'000 + i);
  mark("file://" + a, 1'600'000'000);
  mark("file://" + b, 1'700'000'000);
  mark("file://" + alias, 1'650'000'000);  // the same file again
  mark("file://" + hidden, 1'500'000'000);
  // The web address and the missing file are given the latest time of all, so they would head the
  // answer if they were not dropped.
  mark("https://example.invalid/x.txt", 1'800'000'000);
  mark("file://" + s / "recent/gone.txt", 1'800'000'000);
  out << "</xbel>\n";
  // Closing writes out what is still buffered; the query would otherwise read an unfinished list.
  out.close();

  const Json answer =
      query(bridge, {{"roots", Json::array()}, {"source", "recent"}, {"categories", {"document", "image"}}});
  // The link to a.txt was recorded later, so it stands for that file; hidden targets are kept here.
  EXPECT_EQ(names(answer), (std::vector<std::string>{"b.png", "alias.txt", ".h.txt"}));
  const Json all = query(bridge, {{"roots", Json::array()}, {"source", "recent"}});
  // 523 different files qualify: 520 old ones, b.png, .h.txt and a.txt under its link. The cap
  // leaves 500, and b.png must lead them although it stands after the old ones in the list.
  EXPECT_EQ(all.size(), 500u);
  EXPECT_EQ(all[0]["name"], "b.png");

  // A list too large to read, or none, gives nothing.
  ::truncate(xbel.c_str(), 64 * 1024 * 1024);
  // truncate has just grown the list to 64 MiB. The answer is an empty array, not an error and not
  // the entries still at its start.
  EXPECT_EQ(query(bridge, {{"roots", Json::array()}, {"source", "recent"}}), Json::array());
  std::remove(xbel.c_str());
  EXPECT_EQ(query(bridge, {{"roots", Json::array()}, {"source", "recent"}}), Json::array());
}

}  // namespace
}  // namespace kelo::files
