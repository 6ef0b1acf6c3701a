/*
 * Runs search_files through the bridge on scratch folders and checks which names match, how a hit
 * is described, how many come back and how deep the search goes. Calls meant to succeed go through
 * search(), which hands back the bare array of hits. Calls meant to fail use the bridge directly,
 * so that the error can be read.
 */
#include <string>

#include <gtest/gtest.h>

#include "files/fs_fixture.hpp"
#include "files/name_search.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;

// EXPECT and not ASSERT, since ASSERT needs a function that returns void. A failed call is
// therefore recorded and the test goes on with whatever value came back.
Json search(test::TestBridge& bridge, Json args) {
  auto answer = bridge.invoke("search_files", std::move(args));
  EXPECT_TRUE(answer.ok) << answer.error();
  return answer.value;
}

std::vector<std::string> names(const Json& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits)
    out.push_back(h["name"]);
  return out;
}

TEST(SearchFiles, QueryTrimmedAndCaseFoldedHitsDescribeThemselves) {
  test::TestBridge bridge;
  ScratchDir s;
  s.file("ReadMe.md", "hello");
  s.file("ÄPFEL-Liste.txt", "x");
  s.file("deep/readme.txt", "");
  s.dir("readme-folder");
  s.link("readme-link", s / "deep");
  s.file("other.txt");

  // A blank query finds nothing instead of matching every name. U+3000, the ideographic space, is
  // trimmed like ASCII blanks.
  for (const char* blank : {"", "   ", "\u3000\t"})
    EXPECT_EQ(search(bridge, {{"root", s.path()}, {"query", blank}}), Json::array()) << blank;

  const Json hits = search(bridge, {{"root", s.path()}, {"query", " \u3000README "}});
  // The folder's own hits first (in listing order), then those of its subfolders.
  ASSERT_EQ(hits.size(), 4u);
  // Three of the four hits lie directly in the root, so the one from deep must be last.
  EXPECT_EQ(hits[3]["name"], "readme.txt");
  for (const auto& hit : hits) {
    const std::string name = hit["name"];
    EXPECT_EQ(hit["path"], name == "readme.txt" ? s / "deep/readme.txt" : s / name);
    if (name == "ReadMe.md") {
      EXPECT_EQ(hit["size"], 5);
      EXPECT_EQ(hit["is_dir"], false);
      EXPECT_GT(hit["modified_ms"].get<std::int64_t>(), 0);
    } else if (name == "readme-folder") {
      EXPECT_EQ(hit["is_dir"], true);
      EXPECT_EQ(hit["size"], 0);
    } else if (name == "readme-link") {
      // A link to a folder is neither a folder nor entered (deep/readme.txt is found once, through deep).
      EXPECT_EQ(hit["is_dir"], false);
      EXPECT_EQ(hit["size"], 0);
    }
  }
  // Case is ignored beyond ASCII too: ä finds Ä.
  EXPECT_EQ(names(search(bridge, {{"root", s.path()}, {"query", "äpfel"}})),
            std::vector<std::string>{"ÄPFEL-Liste.txt"});
  // A root with a trailing "/" gets no second one.
  EXPECT_EQ(search(bridge, {{"root", s.path() + "/"}, {"query", "other"}})[0]["path"], s / "other.txt");
  EXPECT_EQ(to_json(SearchHit{"n", "/p", true, 0, 7}).dump(),
            R"({"name":"n","path":"/p","is_dir":true,"size":0,"modified_ms":7})");
}

TEST(SearchFiles, LimitsDefaultsAndBadArguments) {
  test::TestBridge bridge;
  ScratchDir s;
  // More files than the cap of 2000, so that a limit of 5000 shows the cap at work and not a
  // shortage of matches.
  for (int i = 0; i < 2100; ++i)
    s.file("many/hit" + std::to_string(i));
  struct Case {
    // Null here means that the argument is left out; an explicit null is tried separately below
    // and also gives 300.
    Json limit;
    std::size_t hits;
  };
  for (const auto& c : {Case{nullptr, 300}, Case{0, 0}, Case{1, 1}, Case{2000, 2000}, Case{5000, 2000}}) {
    Json args{{"root", s.path()}, {"query", "hit"}};
    if (!c.limit.is_null()) args["limit"] = c.limit;
    EXPECT_EQ(search(bridge, args).size(), c.hits) << c.limit;
  }
  EXPECT_EQ(search(bridge, {{"root", s.path()}, {"query", "hit"}, {"limit", nullptr}}).size(), 300u);
  // Negative, fractional and text limits are refused, not clamped or converted.
  for (const Json& bad : {Json(-1), Json(10.5), Json("5")}) {
    auto answer = bridge.invoke("search_files", {{"root", s.path()}, {"query", "hit"}, {"limit", bad}});
    EXPECT_FALSE(answer.ok) << bad;
    EXPECT_TRUE(answer.error().starts_with("invalid args `limit` for command `search_files`: "))
        << answer.error();
  }
  EXPECT_FALSE(bridge.invoke("search_files", {{"root", s.path()}}).ok);
  // A missing root is no error, just an empty result.
  EXPECT_EQ(search(bridge, {{"root", s / "missing"}, {"query", "hit"}}), Json::array());
}

TEST(SearchFiles, HiddenNamesAndDepth) {
  test::TestBridge bridge;
  ScratchDir s;
  s.file(".git/config-match");
  s.file("visible/.match-hidden");
  s.file("Thumbs-match");
  EXPECT_EQ(names(search(bridge, {{"root", s.path()}, {"query", "match"}})),
            std::vector<std::string>{"Thumbs-match"});
  // The three are Thumbs-match, .match-hidden and config-match inside .git.
  EXPECT_EQ(search(bridge, {{"root", s.path()}, {"query", "match"}, {"skipHidden", false}}).size(), 3u);
  // Only the folder .git matches: the query is held against each name, not the path, so
  // config-match is not a hit.
  EXPECT_EQ(search(bridge, {{"root", s.path()}, {"query", ".git"}, {"skipHidden", false}}).size(), 1u);

  // Folders 1..8 below the root are read, so a name nine components down is found and ten down is not.
  std::string rel;
  // Level n puts deep(n+1) inside n folders: level 1 makes d1/deep2, level 9 makes deep10 under
  // d9. Finding deep2 to deep9 gives the 8 hits expected.
  for (int level = 1; level <= 9; ++level) {
    rel += "d" + std::to_string(level) + "/";
    s.file(rel + "deep" + std::to_string(level + 1));
  }
  auto hits = names(search(bridge, {{"root", s.path()}, {"query", "deep"}}));
  EXPECT_EQ(hits.size(), 8u);
  EXPECT_EQ(hits.back(), "deep9");
}

}  // namespace
}  // namespace kelo::files
