/*
 * Sets and reads the file clipboard through a TestBridge's commands. The refusal tests first store
 * a known list, send a bad one, and read back to see that the known list is still there.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_bridge.hpp"

namespace kelo::shell {
namespace {

using core::Json;

// Without a display the commands use the in-process clipboard.
TEST(FileClipboard, RoundTripKeepsPathsOrderAndCutMark) {
  test::TestBridge bridge;
  const Json paths = {"/home/u/b.txt", "/home/u/a folder", "/home/u/\xF0\x9F\x98\x80 smile.png"};
  // The second pass overwrites the first on the same bridge, so a cut mark left over from before
  // would show.
  for (bool cut : {true, false}) {
    auto set = bridge.invoke("clipboard_set_files", {{"paths", paths}, {"cut", cut}});
    ASSERT_TRUE(set.ok) << set.error();
    EXPECT_TRUE(set.value.is_null());
    auto got = bridge.invoke("clipboard_get_files");
    ASSERT_TRUE(got.ok) << got.error();
    EXPECT_EQ(got.value, Json({{"paths", paths}, {"cut", cut}}));
  }
}

TEST(FileClipboard, EmptyClipboardHoldsNoFiles) {
  test::TestBridge bridge;
  auto got = bridge.invoke("clipboard_get_files");
  ASSERT_TRUE(got.ok) << got.error();
  EXPECT_EQ(got.value, Json({{"paths", Json::array()}, {"cut", false}}));
}

TEST(FileClipboard, EmptyListIsRefusedAndLeavesTheClipboard) {
  test::TestBridge bridge;
  ASSERT_TRUE(bridge.invoke("clipboard_set_files", {{"paths", {"/a"}}, {"cut", true}}).ok);
  // Differs from the stored state in both list and cut mark, so a change to either would be
  // noticed below.
  auto refused = bridge.invoke("clipboard_set_files", {{"paths", Json::array()}, {"cut", false}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error(), "没有要复制的项目");
  EXPECT_EQ(bridge.invoke("clipboard_get_files").value, Json({{"paths", {"/a"}}, {"cut", true}}));
}

// What lands on the clipboard is pasted by other programs too: a path cut short at a NUL or one that
// resolves against a working folder would have them act on an item the page never named.
TEST(FileClipboard, PathsOtherCommandsRefuseAreRefusedAndLeaveTheClipboard) {
  // The NUL is added by push_back because a plain string literal would be read only up to it.
  std::string with_nul = "/home/u/important";
  with_nul.push_back('\0');
  with_nul += ".bak";
  // The last case shows that one bad path refuses the whole list; the good ones are not stored
  // without it.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"NUL inside", {with_nul}},
      {"relative name", {"notes.txt"}},
      {"dot", {"."}},
      {"empty path", {""}},
      {"one bad among good ones", {"/home/u/a.txt", "build/out.o", "/home/u/b.txt"}},
  };
  test::TestBridge bridge;
  ASSERT_TRUE(bridge.invoke("clipboard_set_files", {{"paths", {"/kept"}}, {"cut", false}}).ok);
  for (const auto& [name, paths] : cases) {
    SCOPED_TRACE(name);
    auto refused = bridge.invoke("clipboard_set_files", {{"paths", paths}, {"cut", true}});
    EXPECT_FALSE(refused.ok);
    // The error is EINVAL (22) for every case, whichever rule the path breaks.
    EXPECT_EQ(refused.error(), "无效的参数 (os error 22)");
    EXPECT_EQ(bridge.invoke("clipboard_get_files").value, Json({{"paths", {"/kept"}}, {"cut", false}}));
  }
}

// A missing cut is an error that names the field. It is not taken as false, which would turn an
// intended move into a copy, and nothing is stored.
TEST(FileClipboard, CutIsRequired) {
  test::TestBridge bridge;
  auto answer = bridge.invoke("clipboard_set_files", {{"paths", {"/a"}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("cut"), std::string::npos) << answer.error();
  EXPECT_EQ(bridge.invoke("clipboard_get_files").value["paths"], Json::array());
}

}  // namespace
}  // namespace kelo::shell
