/*
 * Checks the pick_folder command through the bridge with no real dialog. With the test hooks on,
 * the environment supplies the user's answer, and a recording lookup shows which window was asked
 * to own the dialog. With the hooks off, the command must report that there is no display. The
 * fixture puts the changed process-wide state back after each test.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/folder_picker.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using test::TestBridge;

class FolderPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* hooks = std::getenv("KELO_TEST_HOOKS");
    // An unset variable stays distinct from an empty one, so TearDown knows whether to set it
    // again or remove it.
    saved_hooks_ = hooks ? std::optional<std::string>(hooks) : std::nullopt;
    ::setenv("KELO_TEST_HOOKS", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("KELO_TEST_PICK_FOLDER");
    if (saved_hooks_) {
      ::setenv("KELO_TEST_HOOKS", saved_hooks_->c_str(), 1);
    } else {
      ::unsetenv("KELO_TEST_HOOKS");
    }
    // A test's lookup may hold references to its locals, so it must not stay installed for the
    // next test.
    set_folder_picker_parent_lookup(nullptr);
  }
  std::optional<std::string> saved_hooks_;
};

TEST_F(FolderPicker, TheTestAnswerStandsForTheUsersChoice) {
  TestBridge bridge({"main", "board-b1"});
  std::vector<std::string> asked;
  set_folder_picker_parent_lookup([&](const std::string& label) -> void* {
    asked.push_back(label);
    return nullptr;
  });
  // An empty answer stands for a cancelled dialog and comes back as error 125, ECANCELED.
  const struct {
    std::string answer;
    bool ok;
    std::string expected;
  } cases[] = {
      {"/home/u/Pictures", true, "/home/u/Pictures"},
      {"", false, "文件夹选择器失败：操作已取消 (os error 125)"},
      {"/home/u/caf\xE9", true, "/home/u/caf\xE9"},  // a name that is not UTF-8 keeps its bytes
  };
  for (const auto& c : cases) {
    ::setenv("KELO_TEST_PICK_FOLDER", c.answer.c_str(), 1);
    auto answer = bridge.invoke("pick_folder", {{"title", "选择文件夹"}}, "board-b1");
    EXPECT_EQ(answer.ok, c.ok) << c.answer;
    if (c.ok) {
      EXPECT_EQ(answer.value, c.expected);
    } else {
      EXPECT_EQ(answer.error(), c.expected);
    }
  }
  // The dialog's owner is looked up by the calling window, not the main one.
  EXPECT_EQ(asked, (std::vector<std::string>(3, "board-b1")));
}

TEST_F(FolderPicker, WithoutADisplayThePageFallsBack) {
  TestBridge bridge;
  // Without the test hooks the test answer is inert.
  ::setenv("KELO_TEST_PICK_FOLDER", "/tmp", 1);
  ::unsetenv("KELO_TEST_HOOKS");
  auto answer = bridge.invoke("pick_folder", {{"title", "选择要映射到格子的文件夹"}});
  EXPECT_EQ(answer.error(), "文件夹选择器失败：没有可用的显示");
  // The null title is rejected as an argument, so the error differs from the picker's own.
  EXPECT_EQ(bridge.invoke("pick_folder", {{"title", nullptr}}).error(),
            "invalid args `title` for command `pick_folder`: invalid type: null, expected a string");
}

}  // namespace
}  // namespace kelo::files
