// Browser mode without a display: whatever would open with an application answers why nothing can show and
// starts nothing; a program Kelo runs itself still runs.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/launch_fixture.hpp"
#include "platform/open_with_apps.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using test::LaunchFixture;
using test::ScratchDir;
using test::TestBridge;

constexpr const char* kNoDisplay =
    "当前会话没有图形显示（未设置 DISPLAY 或 WAYLAND_DISPLAY），应用程序的窗口无处显示";

class NoDisplay : public LaunchFixture {
 protected:
  void SetUp() override {
    LaunchFixture::SetUp();
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }
  std::string canonical(const std::string& p) { return std::filesystem::canonical(p).string(); }
  ScratchDir tree_;
};

TEST_F(NoDisplay, NothingOpensWithAnApplicationAndTheAnswerSaysWhy) {
  TestBridge bridge;
  const std::string docs = canonical(tree_.dir("docs"));
  tree_.file("docs/photo.jpg", "\xff\xd8\xff\xe0");
  tree_.file("docs/notes.txt", "text");
  const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
  write_program(apps + "/kelo-no-display.desktop",
                "[Desktop Entry]\nType=Application\nName=x\nExec=" + recorder() + " ran-the-entry\n");
  const std::string photo = docs + "/photo.jpg";

  const struct {
    const char* command;
    core::Json args;
    std::string error;
  } cases[] = {
      {"open_path", {{"path", photo}}, "无法打开“" + photo + "”：" + kNoDisplay},
      {"open_path", {{"path", docs + "/notes.txt"}}, "无法打开“" + docs + "/notes.txt”：" + kNoDisplay},
      {"open_path", {{"path", docs}}, "无法打开“" + docs + "”：" + kNoDisplay},
      // A trusted launcher starts an application too; its failure carries no hint about program names.
      {"open_path",
       {{"path", apps + "/kelo-no-display.desktop"}},
       "无法打开“" + canonical(apps + "/kelo-no-display.desktop") + "”：" + kNoDisplay},
      {"submit_address",
       {{"input", "photo.jpg"}, {"currentDir", docs}},
       "无法打开“" + photo + "”：" + kNoDisplay},
      {"submit_address",
       {{"input", "trash:///"}, {"currentDir", docs}},
       std::string("无法打开地址“trash:///”：") + kNoDisplay},
      {"submit_address",
       {{"input", "https://example.com/"}, {"currentDir", docs}},
       std::string("无法打开地址“https://example.com/”：") + kNoDisplay},
      {"open_shell_item", {{"key", "::trash"}}, std::string("无法打开 shell 项目：") + kNoDisplay},
      {"open_shell_item", {{"key", "::home"}}, std::string("无法打开 shell 项目：") + kNoDisplay},
      {"open_shell_item", {{"key", "::computer"}}, std::string("无法打开 shell 项目：") + kNoDisplay},
      // Terminals and the desktop's settings are windows of their own, started directly.
      {"open_shell_item", {{"key", "::settings"}}, std::string("无法打开 shell 项目：") + kNoDisplay},
      {"open_terminal", {{"path", docs}}, std::string("启动终端失败: ") + kNoDisplay},
      {"open_windows_settings", {{"page", "display"}}, std::string("无法打开桌面的显示设置：") + kNoDisplay},
  };
  // A terminal that is there: without the display it must still not start.
  ::setenv("TERMINAL", recorder().c_str(), 1);
  for (const auto& c : cases) {
    auto answer = bridge.invoke(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer.error(), c.error) << c.command << " " << c.args.dump();
  }
  ::unsetenv("TERMINAL");
  // Open with a chosen application, as the desktop's own menu offers it.
  const auto chosen = platform::launch_app_with("kelo-viewer.desktop", {photo});
  ASSERT_FALSE(chosen.has_value());
  EXPECT_EQ(chosen.error(), kNoDisplay);
  EXPECT_TRUE(nothing_launched(bridge));

  // The same picture opens as soon as a display is named.
  ::setenv("DISPLAY", kFakeDisplay, 1);
  auto answer = bridge.invoke("open_path", {{"path", photo}});
  ASSERT_TRUE(answer.ok) << answer.error();
  auto launched = next_launch(bridge);
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->args, (std::vector<std::string>{"viewer", photo}));
}

// A program named as one is the user's own to run: it may need no window at all, so it is started as ever.
TEST_F(NoDisplay, AProgramKeloRunsItselfStillRuns) {
  TestBridge bridge;
  // This test program records its start under this variable (see launch_test.cpp).
  ::setenv("KELO_TEST_RECORD_AS_PROGRAM", log_dir().c_str(), 1);
  tree_.link("kelo-program", std::filesystem::canonical("/proc/self/exe").string());
  auto answer = bridge.invoke("open_path", {{"path", tree_ / "kelo-program"}});
  ::unsetenv("KELO_TEST_RECORD_AS_PROGRAM");
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_TRUE(next_launch(bridge).has_value());
}

}  // namespace
}  // namespace kelo::files
