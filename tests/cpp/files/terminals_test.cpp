/*
 * Checks which terminal is chosen for a folder and how it is started, and which places the shell
 * item keys open. The choice is tested alone with folders of empty scripts. The commands run
 * through TestBridge with fake programs that pass their arguments to a recorder, and next_launch
 * then gives back what was started. The tests change PATH, TERMINAL, XDG_CURRENT_DESKTOP and the
 * working folder of the whole process, so they must not run side by side in one process.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "files/launch_fixture.hpp"
#include "files/shell_items.hpp"
#include "files/terminals.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using test::LaunchFixture;
using test::ScratchDir;
using test::TestBridge;

// Adds a folder of fake terminals to the launch fixture, so that each test decides which ones
// exist.
class Terminals : public LaunchFixture {
 protected:
  // Runs even when an ASSERT ended the test early, so a TERMINAL set by one test cannot change the
  // choice in the next.
  void TearDown() override {
    ::unsetenv("TERMINAL");
    LaunchFixture::TearDown();
  }
  // A fake terminal of that name in its own folder on PATH, recording how it was started.
  void install(const std::string& name) {
    // The name is passed before the real arguments, so a recorded launch starts with the terminal
    // that ran. The quoted "$@" keeps an argument with spaces in one piece.
    write_program(terms_.path() + "/" + name, "#!/bin/sh\nexec " + recorder() + " " + name + " \"$@\"\n");
  }
  // The fakes come first, so they win over programs of the same name further along.
  std::string path_with_terminals() { return terms_.path() + ":" + bin(); }

  ScratchDir terms_;
};

TEST_F(Terminals, TheFirstFoundTerminalIsChosen) {
  const std::string folder = "/some/folder";
  // The rows fix the order: x-terminal-emulator, $TERMINAL, gnome-terminal, konsole,
  // xfce4-terminal, xterm. In the first row $TERMINAL names an installed xterm and still loses.
  // The folder is passed as one argument, as two for konsole, or not at all, where only the
  // working folder can carry it. A $TERMINAL with a slash that is not an absolute path is passed
  // over.
  const struct {
    std::vector<std::string> installed;
    std::string terminal_variable;
    std::vector<std::string> argv;
  } cases[] = {
      {{"xterm", "x-terminal-emulator", "gnome-terminal"}, "xterm", {"x-terminal-emulator"}},
      {{"xterm", "gnome-terminal", "my-term"}, "my-term", {"my-term"}},
      {{"xterm", "gnome-terminal"}, "not-installed", {"gnome-terminal", "--working-directory=/some/folder"}},
      {{"xterm", "konsole", "xfce4-terminal"}, "", {"konsole", "--workdir", "/some/folder"}},
      {{"xterm", "xfce4-terminal"}, "", {"xfce4-terminal", "--working-directory=/some/folder"}},
      {{"xterm"}, "", {"xterm"}},
      // $TERMINAL names one program; it is never split into a command line.
      {{"xterm", "my"}, "my -e sh", {"xterm"}},
      {{"xterm", "my-term"}, "relative/my-term", {"xterm"}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    for (const auto& name : c.installed)
      write_program(dir / name, "#!/bin/sh\n");
    // The first PATH entry is a relative one. The search must go on past it, and the chosen
    // program must be a full path in dir.
    auto chosen = choose_terminal(folder, "relative:" + dir.path(), c.terminal_variable);
    ASSERT_TRUE(chosen) << c.argv[0];
    EXPECT_EQ(chosen->argv, c.argv);
    EXPECT_EQ(chosen->program, dir / c.argv[0]);
  }
  ScratchDir dir;
  write_program(dir / "mine", "#!/bin/sh\n");
  // An absolute path in $TERMINAL needs no PATH, so an empty one does no harm.
  auto by_path = choose_terminal(folder, "", dir / "mine");
  ASSERT_TRUE(by_path);
  EXPECT_EQ(by_path->program, dir / "mine");
  EXPECT_FALSE(choose_terminal(folder, "", ""));
  EXPECT_FALSE(choose_terminal(folder, dir.path(), "")) << "a program of another name is no terminal";
}

TEST_F(Terminals, FolderIsTheWorkingFolderAndOneArgument) {
  install("gnome-terminal");
  install("xterm");
  ::setenv("PATH", path_with_terminals().c_str(), 1);
  TestBridge bridge;
  ScratchDir tree;
  // Each name would be split, expanded or read as an option if the folder passed through a shell
  // or stood alone as an argument.
  for (const std::string name : {"a&b (c) |d ^e", "it's", "right\u2019quote", "-rf", "$(x) `y`", "sp ace"}) {
    // Links in the scratch path are resolved first, since the working folder a started program
    // reports has none in it.
    const std::string folder = std::filesystem::canonical(tree.dir(name)).string();
    auto answer = bridge.invoke("open_terminal", {{"path", folder}});
    ASSERT_TRUE(answer.ok) << name << ": " << answer.error();
    EXPECT_TRUE(answer.value.is_null());
    auto launched = next_launch(bridge);
    ASSERT_TRUE(launched) << name;
    EXPECT_EQ(launched->args, (std::vector<std::string>{"gnome-terminal", "--working-directory=" + folder}));
    EXPECT_EQ(launched->cwd, folder);
  }
  // A relative path would name a folder of the working folder Kelo was started in, which no pane shows.
  const auto cwd = std::filesystem::current_path();
  // From here "-rf" names a folder that exists, so the refusal can only come from the path being
  // relative.
  std::filesystem::current_path(tree.path());
  auto relative = bridge.invoke("open_terminal", {{"path", "-rf"}});
  // The working folder is put back before the assertions, because a failing ASSERT would leave the
  // test in the wrong one.
  std::filesystem::current_path(cwd);
  ASSERT_FALSE(relative.ok);
  EXPECT_EQ(relative.error(), "不是文件夹: -rf");
}

// Goes through each way of failing in turn: not a folder, no terminal found, and a terminal that
// does not start.
TEST_F(Terminals, RefusalsKeepTheirTexts) {
  TestBridge bridge;
  ScratchDir tree;
  const std::string file = tree.file("f.txt");
  EXPECT_EQ(bridge.invoke("open_terminal", {{"path", file}}).error(), "不是文件夹: " + file);
  EXPECT_EQ(bridge.invoke("open_terminal", {{"path", tree / "nosuch"}}).error(),
            "不是文件夹: " + tree / "nosuch");
  ::setenv("PATH", "", 1);
  EXPECT_EQ(bridge.invoke("open_terminal", {{"path", tree.path()}}).error(),
            "未找到可用的终端（x-terminal-emulator/$TERMINAL/gnome-terminal/konsole/xfce4-terminal/xterm）");
  ::unsetenv("PATH");
  // An unset PATH gives the same answer as an empty one, so no built-in list of folders takes its
  // place.
  EXPECT_EQ(bridge.invoke("open_terminal", {{"path", tree.path()}}).error(),
            "未找到可用的终端（x-terminal-emulator/$TERMINAL/gnome-terminal/konsole/xfce4-terminal/xterm）");
  // A $TERMINAL that names nothing runnable is one of the places looked in, and the text names it so.
  ::setenv("TERMINAL", (tree / "nosuch-term").c_str(), 1);
  EXPECT_EQ(bridge.invoke("open_terminal", {{"path", tree.path()}}).error(),
            "未找到可用的终端（x-terminal-emulator/$TERMINAL/gnome-terminal/konsole/xfce4-terminal/xterm）");
  ::unsetenv("TERMINAL");
  // Found but not startable: a script whose interpreter is missing.
  write_program(terms_ / "xterm", "#!/nonexistent/interpreter\n");
  ::setenv("PATH", terms_.path().c_str(), 1);
  // The system reports a missing interpreter as "no such file", although the script itself is
  // there. The text therefore speaks of a failed start, not of a terminal that was not found.
  EXPECT_EQ(bridge.invoke("open_terminal", {{"path", tree.path()}}).error(),
            "启动终端失败: 没有那个文件或目录 (os error 2)");
  // Checked once at the end, this covers all the refusals above.
  EXPECT_TRUE(nothing_launched(bridge));
}

using ShellItems = LaunchFixture;

TEST_F(ShellItems, KeysFollowTheRule) {
  // A key starts with "::", has at most 260 bytes and holds no control characters. 2 + 258 letters
  // is 260 and passes. U+4E2D takes three bytes, so 2 + 255 + 3 passes and 2 + 256 + 3 does not.
  // U+009F is the last control character of its range, and U+00A0 right after it is allowed.
  // Blanks are not trimmed, so a leading space fails.
  const struct {
    std::string key;
    bool valid;
  } cases[] = {
      {"::", true},
      {"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", true},
      {"::" + std::string(258, 'a'), true},
      {"::" + std::string(259, 'a'), false},            // 261 bytes
      {"::" + std::string(255, 'a') + "\u4e2d", true},  // bytes are counted, not characters
      {"::" + std::string(256, 'a') + "\u4e2d", false},
      {":", false},
      {"", false},
      {"trash", false},
      {" ::trash", false},
      {"::tr\nash", false},
      {"::trash\t", false},
      {"::\x7f", false},
      {"::\u0085", false},
      {"::\u009f", false},
      {"::\u00a0", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_shell_item_key(c.key), c.valid) << c.key.size() << " " << c.key;
}

TEST_F(ShellItems, KnownKeysOpenTheirPlacesAndOthersFail) {
  TestBridge bridge;
  ScratchDir fake_settings;
  // The only program on PATH in this test, so "::settings" can start nothing else.
  write_program(fake_settings / "gnome-control-center",
                "#!/bin/sh\nexec " + recorder() + " gnome-control-center \"$@\"\n");
  ::setenv("PATH", fake_settings.path().c_str(), 1);
  ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  const std::string home = std::getenv("HOME");
  // The first recorded argument is the name of the fake that ran; the rest is what it was given.
  const struct {
    std::string key;
    std::vector<std::string> args;
  } cases[] = {
      {"::trash", {"trash", "trash:///"}},
      {"::home", {"files", home}},
      {"::settings", {"gnome-control-center"}},
  };
  for (const auto& c : cases) {
    auto answer = bridge.invoke("open_shell_item", {{"key", c.key}});
    ASSERT_TRUE(answer.ok) << c.key << ": " << answer.error();
    EXPECT_TRUE(answer.value.is_null());
    auto launched = next_launch(bridge);
    ASSERT_TRUE(launched) << c.key;
    EXPECT_EQ(launched->args, c.args) << c.key;
  }
  // This key has a valid form but names no known place, so it gets the system's "no such file"
  // text instead of the one for a malformed key.
  EXPECT_EQ(bridge.invoke("open_shell_item", {{"key", "::{645FF040-5081-101B-9F08-00AA002F954E}"}}).error(),
            "无法打开 shell 项目：没有那个文件或目录 (os error 2)");
  // The line break is not trimmed off to make a known key, and a plain program path is refused
  // before anything could run it.
  EXPECT_EQ(bridge.invoke("open_shell_item", {{"key", "::home\n"}}).error(), "不是有效的 shell 项目标识");
  EXPECT_EQ(bridge.invoke("open_shell_item", {{"key", "/bin/sh"}}).error(), "不是有效的 shell 项目标识");
  ::setenv("PATH", "", 1);
  // A known key fails with the same text when its program cannot be found.
  EXPECT_EQ(bridge.invoke("open_shell_item", {{"key", "::settings"}}).error(),
            "无法打开 shell 项目：没有那个文件或目录 (os error 2)");
  ::unsetenv("XDG_CURRENT_DESKTOP");
  // The loop took each expected launch from the record, so anything left would come from a refused
  // key.
  EXPECT_TRUE(nothing_launched(bridge));
}

}  // namespace
}  // namespace kelo::files
