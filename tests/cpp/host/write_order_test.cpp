// A page that sends its changes to one document without waiting for each answer expects them applied in
// the order it sent them: the last one sent is the state that stays.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boards/boards_fixture.hpp"

namespace kelo::boards::testing {
namespace {

constexpr int kPatches = 200;
constexpr int kRounds = 2;

using WriteOrderTest = BoardsTest;

TEST_F(WriteOrderTest, SettingsPatchesApplyInTheOrderSent) {
  for (int round = 0; round < kRounds; ++round) {
    const auto answers = bridge.invoke_unawaited("settings_set", kPatches, [](int i) {
      return Json{{"patch", {{"v", i}}}};
    });
    for (int i = 0; i < kPatches; ++i) {
      ASSERT_TRUE(answers[i].ok) << answers[i].error();
      // Each answer is the document right after its own patch.
      ASSERT_EQ(answers[i].value["v"], i) << "round " << round;
    }
    EXPECT_EQ(bridge.invoke("settings_get").value["v"], kPatches - 1) << "round " << round;
  }
}

TEST_F(WriteOrderTest, BoardPatchesApplyInTheOrderSent) {
  start();
  for (int round = 0; round < kRounds; ++round) {
    const auto answers = bridge.invoke_unawaited("board_patch", kPatches, [](int i) {
      return Json{{"id", "b"}, {"patch", {{"name", "n" + std::to_string(i)}}}};
    });
    std::int64_t previous = 0;
    for (int i = 0; i < kPatches; ++i) {
      ASSERT_TRUE(answers[i].ok) << answers[i].error();
      // Each patch's revision is past the one before it, as only a patch applied after it can be.
      ASSERT_GT(answers[i].value.get<std::int64_t>(), previous) << "round " << round << ", patch " << i;
      previous = answers[i].value.get<std::int64_t>();
    }
    EXPECT_EQ(stored("b")["name"], "n" + std::to_string(kPatches - 1)) << "round " << round;
  }
}

}  // namespace
}  // namespace kelo::boards::testing
