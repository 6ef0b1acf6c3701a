#include "framework/answer_parts.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace kelo::fw {
namespace {

// The frames as a page reads them: every part's slice joined in order with the closing answer's.
core::Json joined(const std::vector<std::string>& frames, std::uint64_t id) {
  core::Json value = core::Json::array();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto frame = core::Json::parse(frames[i]);
    EXPECT_EQ(frame.at("id"), id);
    const bool last = i + 1 == frames.size();
    EXPECT_EQ(frame.contains("ok"), last) << frames[i];
    EXPECT_EQ(frame.contains("part"), !last) << frames[i];
    for (const auto& item : frame.at(last ? "ok" : "part"))
      value.push_back(item);
  }
  return value;
}

TEST(AnswerPartsTest, ALargeArrayAnswerIsCutBetweenElementsAndJoinsToTheSameValue) {
  // Texts that a naive cut would split inside: commas, brackets and escaped quotes in strings, nested
  // records.
  core::Json value = core::Json::array();
  for (int i = 0; i < 400; ++i) {
    value.push_back({{"name", "a,b]\"c\\\"" + std::to_string(i) + "},{["},
                     {"inner", core::Json::array({1, core::Json::array({2, 3}), "x,y"})},
                     {"size", i}});
  }
  value.push_back(nullptr);
  value.push_back("tail");
  const std::string frame = "{\"id\":42,\"ok\":" + value.dump() + "}";
  for (const std::size_t part_bytes : {std::size_t{1}, std::size_t{100}, std::size_t{4000}}) {
    const auto cuts = answer_cuts(frame, part_bytes);
    ASSERT_FALSE(cuts.empty()) << part_bytes;
    const auto frames = answer_part_frames(frame, cuts);
    EXPECT_EQ(frames.size(), cuts.size() + 1);
    EXPECT_EQ(joined(frames, 42), value) << part_bytes;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i)
      EXPECT_GE(frames[i].size(), part_bytes);
  }
}

TEST(AnswerPartsTest, TheFirstPartIsCutSmallerThanTheOthers) {
  core::Json value = core::Json::array();
  for (int i = 0; i < 2000; ++i)
    value.push_back({{"name", "entry-" + std::to_string(i)}, {"size", i}});
  const std::string frame = "{\"id\":7,\"ok\":" + value.dump() + "}";
  const auto frames = answer_part_frames(frame, answer_cuts(frame, 4000, 500));
  ASSERT_GE(frames.size(), 3U);
  EXPECT_EQ(joined(frames, 7), value);
  EXPECT_GE(frames[0].size(), 500U);
  EXPECT_LT(frames[0].size(), 1000U);
  for (std::size_t i = 1; i + 1 < frames.size(); ++i)
    EXPECT_GE(frames[i].size(), 4000U) << i;
  // An answer under the size of a part stays whole, however small the first part may be.
  const std::string small = "{\"id\":7,\"ok\":[" + std::string(3000, '1') + ",2,3]}";
  EXPECT_TRUE(answer_cuts(small, 4000, 500).empty());
}

TEST(AnswerPartsTest, SmallAnswersAndOtherValuesTravelAsOneFrame) {
  const std::string big_string(5000, 'x');
  for (const std::string& frame : std::vector<std::string>{
           "{\"id\":1,\"ok\":[1,2,3]}",                                       // under the size
           "{\"id\":1,\"ok\":{\"a\":[1,2,3],\"b\":\"" + big_string + "\"}}",  // a record
           "{\"id\":1,\"ok\":\"" + big_string + ",x\"}",                      // a text
           "{\"id\":1,\"ok\":[\"" + big_string + "\"]}",                      // one element: nowhere to cut
           "{\"id\":1,\"err\":\"[" + big_string + ",1]\"}",                   // an error
           "{\"event\":\"e\",\"payload\":[" + big_string + ",1]}",
       }) {
    const auto cuts = answer_cuts(frame, 100);
    EXPECT_TRUE(cuts.empty()) << frame.substr(0, 40);
    EXPECT_EQ(answer_part_frames(frame, cuts), std::vector<std::string>{frame});
  }
}

}  // namespace
}  // namespace kelo::fw
