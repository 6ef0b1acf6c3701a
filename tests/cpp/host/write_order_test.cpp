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

// Sends every call at once, then waits for all answers; answers them in send order.
std::vector<Answer> send_unawaited(TestBridge& bridge, const std::string& command,
                                   const std::function<Json(int)>& args_of) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < kPatches; ++i)
    ids.push_back(bridge.invoke_async(command, args_of(i)));
  std::vector<Answer> answers;
  EXPECT_TRUE(bridge.pump_until([&] {
    for (const auto id : ids)
      if (!bridge.answer_for(id)) return false;
    return true;
  }));
  for (const auto id : ids)
    answers.push_back(bridge.answer_for(id).value_or(Answer{}));
  return answers;
}

using WriteOrderTest = BoardsTest;

TEST_F(WriteOrderTest, SettingsPatchesApplyInTheOrderSent) {
  for (int round = 0; round < kRounds; ++round) {
    const auto answers = send_unawaited(bridge, "settings_set", [](int i) {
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
    const auto answers = send_unawaited(bridge, "board_patch", [](int i) {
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
