#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "files/address.hpp"
#include "files/launch_fixture.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::LaunchFixture;
using test::LaunchRecord;
using test::ScratchDir;
using test::TestBridge;

constexpr const char* kNotOneLine = "请输入单行路径或程序名";
constexpr const char* kNoFolder = "当前目录已不存在：请输入完整路径打开，或先切换到其他目录";

std::string launcher_error(const std::string& file, const std::string& reason) {
  return "无法打开“" + file + "”：" + reason + "。请检查程序名或是否已安装。";
}

class Address : public LaunchFixture {
 protected:
  void SetUp() override {
    LaunchFixture::SetUp();
    tree_.dir("docs");
    tree_.dir("with space");
    tree_.dir("%KELO_UNSET_VAR%/x");
    tree_.file("readme.txt", "hello\n");
    tree_.link("linkdir", tree_ / "docs");
    tree_.link("loop", tree_ / "loop");
    ASSERT_EQ(::mkfifo((tree_ / "fifo.log").c_str(), 0644), 0);
    write_elf(tree_ / "elf-sh");
    write_elf(tree_ / "my prog");
    // It would leave a record of its own if it ran instead of being opened.
    write_program(tree_ / "tool.sh", "#!/bin/sh\nexec " + recorder() + " ran-the-script\n");
    write_program(tree_ / "app.desktop", desktop_entry("executable-entry"));
    write_program(tree_ / "with space/run", "#!/bin/sh\nexec " + recorder() + " script \"$@\"\n");
    tree_.file("plain.desktop", desktop_entry("untrusted-entry"));
    tree_.file("blob.bin", std::string("\x00\x01\x02\xff\xfe", 5));
    ::unsetenv("KELO_UNSET_VAR");
  }
  static std::string desktop_entry(const std::string& tag) {
    return "[Desktop Entry]\nType=Application\nName=x\nExec=" + recorder() + " " + tag + "\n";
  }
  test::Answer submit(TestBridge& bridge, const std::string& input, const std::string& dir) {
    return bridge.invoke("submit_address", {{"input", input}, {"currentDir", dir}});
  }
  std::string canonical(const std::string& p) { return std::filesystem::canonical(p).string(); }

  ScratchDir tree_;
};

TEST_F(Address, LinesThatNameFoldersNavigate) {
  TestBridge bridge;
  const std::string home = canonical(std::getenv("HOME"));
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"docs", canonical(tree_ / "docs")},
      {" \t docs\u3000 ", canonical(tree_ / "docs")},  // Unicode white space is trimmed too
      {"\"with space\"", canonical(tree_ / "with space")},
      {"with space", canonical(tree_ / "with space")},  // the whole line names a folder
      {"linkdir", canonical(tree_ / "docs")},
      {"docs/../with space", canonical(tree_ / "with space")},
      {"%HOME%", home},
      {"$HOME", home},
      {"${HOME}/", home},
      {"~", home},
      {"~/", home},
      {"%KELO_UNSET_VAR%/x", canonical(tree_ / "%KELO_UNSET_VAR%/x")},
      {"/", "/"},
      {tree_ / "docs", canonical(tree_ / "docs")},
  };
  for (const auto& c : cases) {
    auto answer = submit(bridge, c.input, tree_.path());
    ASSERT_TRUE(answer.ok) << c.input << ": " << answer.error();
    EXPECT_EQ(answer.value, (Json{{"action", "navigate"}, {"path", c.expected}})) << c.input;
    EXPECT_EQ(answer.value.begin().key(), "action");
  }
  // Without a pane folder the line is read against the home folder.
  auto from_home = submit(bridge, ".", "");
  ASSERT_TRUE(from_home.ok) << from_home.error();
  EXPECT_EQ(from_home.value["path"], home);
  EXPECT_TRUE(nothing_launched(bridge));
}

TEST_F(Address, EachRefusalHasItsText) {
  TestBridge bridge;
  const std::string base = tree_.path();
  const struct {
    std::string input;
    std::string dir;
    std::string expected;
  } cases[] = {
      {"", base, kNotOneLine},
      {" \t ", base, kNotOneLine},
      {"docs\nx", base, kNotOneLine},
      {"docs\r", base, kNotOneLine},
      {std::string("do\0cs", 5), base, kNotOneLine},
      {"docs", std::string("/tmp\0x", 6), kNotOneLine},
      {"docs", tree_ / "readme.txt", "工作目录不是文件夹"},
      // A relative pane folder names no folder any pane shows, whatever folder Kelo was started from.
      {"docs", "relative/folder", "工作目录无效：无效的参数 (os error 22)"},
      {"recorder x", ".", "工作目录无效：无效的参数 (os error 22)"},
      {"\"\"", base, "程序名不能为空"},
      {"%KELO_EMPTY_VAR% x", base, "程序名不能为空"},
      {"\"docs x", base, "程序路径的双引号未闭合"},
      {"\"docs\"x y", base, "程序名不能为空，程序名与参数之间需要空格"},
      {"\"\" y", base, "程序名不能为空，程序名与参数之间需要空格"},
      {"do\"cs x", base, "带空格的程序路径请用双引号括起"},
      {"docs x", base, "文件夹路径后不能附加程序参数"},
      {"\"with space\" x", base, "文件夹路径后不能附加程序参数"},
      {"nosuch/thing a", base, "路径不存在：nosuch/thing（带空格的程序路径和参数请分开，并为路径加双引号）"},
      // One letter before a colon is no scheme, so the line is a path with a colon in it.
      {"a:b", base, "路径不存在：a:b（带空格的程序路径和参数请分开，并为路径加双引号）"},
      {"loop", base, "无法访问路径：符号连接的层数过多 (os error 40)"},
      {"fifo.log", base, "“" + canonical(tree_ / "fifo.log") + "”不是可打开的文件"},
      // Arguments after a file that is not started directly would be dropped: refused instead.
      {"readme.txt x", base, "“" + canonical(tree_ / "readme.txt") + "”不是可执行程序，不能附加参数"},
      {"app.desktop x", base, "“" + canonical(tree_ / "app.desktop") + "”不是可执行程序，不能附加参数"},
      {"kelo-no-such-program x", base,
       launcher_error("kelo-no-such-program", "没有那个文件或目录 (os error 2)")},
      // Split at the blank: the part before it is taken for the program.
      {"my prog x", base, launcher_error("my", "没有那个文件或目录 (os error 2)")},
  };
  ::setenv("KELO_EMPTY_VAR", "", 1);
  for (const auto& c : cases) {
    auto answer = submit(bridge, c.input, c.dir);
    EXPECT_FALSE(answer.ok) << c.input;
    EXPECT_EQ(answer.error(), c.expected) << c.input;
  }
  EXPECT_TRUE(nothing_launched(bridge));
  EXPECT_EQ(
      bridge.invoke("submit_address", {{"input", "docs"}}).error(),
      "invalid args `currentDir` for command `submit_address`: command submit_address missing required key "
      "currentDir");
}

TEST_F(Address, ProgramLinesStartWithTheirArgumentsInThePaneFolder) {
  TestBridge bridge;
  const std::string base = canonical(tree_.path());
  const struct {
    std::string input;
    std::vector<std::string> args;
  } cases[] = {
      {"recorder readme.txt", {"readme.txt"}},
      {"recorder 'a b' \"c d\" e\\ f $HOME ; x", {"a b", "c d", "e f", "$HOME", ";", "x"}},
      {"%KELO_PROG% -v", {"-v"}},
      // An executable ELF is started directly, quoted or not, with the rest of the line as its arguments.
      {"elf-sh " + recorder() + " x", {"x"}},
      {"\"my prog\" " + recorder() + " y", {"y"}},
      {"\"" + tree_ / "my prog" + "\"\t" + recorder() + " z", {"z"}},
      // So is an executable script, which the kernel hands to its interpreter with the arguments.
      {"\"with space/run\" one", {"script", "one"}},
      {"${KELO_RUN_DIR}/run 'two words'", {"script", "two words"}},
      // A script's own name names a program, not a document.
      {"tool.sh x", {"ran-the-script"}},
  };
  ::setenv("KELO_PROG", "recorder", 1);
  ::setenv("KELO_RUN_DIR", (tree_ / "with space").c_str(), 1);
  for (const auto& c : cases) {
    auto answer = submit(bridge, c.input, tree_.path());
    ASSERT_TRUE(answer.ok) << c.input << ": " << answer.error();
    EXPECT_EQ(answer.value, (Json{{"action", "launched"}})) << c.input;
    auto launched = next_launch(bridge);
    ASSERT_TRUE(launched) << c.input;
    EXPECT_EQ(launched->args, c.args) << c.input;
    EXPECT_EQ(launched->cwd, base) << c.input;
    EXPECT_TRUE(launched->stdin_is_null) << c.input;
  }
}

TEST_F(Address, FilesOpenByKindAndNeverRunAsScripts) {
  TestBridge bridge;
  const std::string base = canonical(tree_.path());
  // GIO hands a local file to a handler by its path.
  auto file = [&](const std::string& name) { return canonical(tree_ / name); };
  const struct {
    std::string input;
    std::vector<std::string> args;
  } cases[] = {
      {"readme.txt", {"editor", file("readme.txt")}},
      {"tool.sh", {"editor", file("tool.sh")}},
      // Outside the folders of installed launchers a desktop entry is only text, executable or not.
      {"app.desktop", {"editor", file("app.desktop")}},
      {"plain.desktop", {"editor", file("plain.desktop")}},
      {"https://example.com/a?b=c&d='e'", {"browser", "https://example.com/a?b=c&d='e'"}},
  };
  for (const auto& c : cases) {
    auto answer = submit(bridge, c.input, tree_.path());
    ASSERT_TRUE(answer.ok) << c.input << ": " << answer.error();
    EXPECT_EQ(answer.value, (Json{{"action", "launched"}}));
    auto launched = next_launch(bridge);
    ASSERT_TRUE(launched) << c.input;
    EXPECT_EQ(launched->args, c.args) << c.input;
    EXPECT_EQ(launched->cwd, base) << c.input;
  }
  EXPECT_TRUE(nothing_launched(bridge));

  // The hint about program names ends only what was typed as a program: a document's failure names the type
  // nothing opens, an address's says the address could not be opened.
  const struct {
    std::string input;
    std::string start;
    std::string then;
  } failures[] = {
      {"blob.bin", "无法打开“", "”：没有能打开此类文件的应用程序（"},
      {"kelo-unknown:thing", "无法打开地址“kelo-unknown:thing”：", ""},
      {"ab:cd", "无法打开地址“ab:cd”：", ""},
  };
  for (const auto& f : failures) {
    auto answer = submit(bridge, f.input, tree_.path());
    EXPECT_FALSE(answer.ok) << f.input;
    EXPECT_TRUE(answer.error().starts_with(f.start)) << answer.error();
    EXPECT_NE(answer.error().find(f.then, f.start.size()), std::string::npos) << answer.error();
    EXPECT_GT(answer.error().size(), f.start.size() + f.then.size())
        << "a reason follows: " << answer.error();
    EXPECT_EQ(answer.error().find("请检查程序名"), std::string::npos) << answer.error();
  }
  EXPECT_TRUE(nothing_launched(bridge));
}

// A line runs a file only when the file's name reads as a program's or a script's, whether typed alone or
// with arguments: one that reads as a document opens as that document alone and is refused with arguments.
TEST_F(Address, ProgramsNamedLikeDocumentsNeverRunFromTheLine) {
  TestBridge bridge;
  const std::string base = canonical(tree_.path());
  for (const std::string name :
       {"photo.jpg", "photo\u2024jpg", "photo.jpg\u2800", "photo.j\u0440g", "photo\u0660jpg"})
    write_elf(tree_ / name);
  write_program(tree_ / "x.jpg", "#!/bin/sh\nexec " + recorder() + " ran-the-script\n");
  write_program(tree_ / "x.j\u0440g", "#!/bin/sh\nexec " + recorder() + " ran-the-script\n");
  tree_.link("run-it", tree_ / "photo\u2024jpg");
  tree_.link("run-that", tree_ / "photo\u0660jpg");
  tree_.link("cover.jpg", tree_ / "elf-sh");
  auto refusal = [&](const std::string& name) {
    return "无法打开“" + base + "/" + name +
           "”：这是一个程序，但它的名称看起来像其他类型的文件，为安全起见没有运行它";
  };
  const struct {
    std::string input;
    std::string error;  // empty: the picture viewer opens the file
  } cases[] = {
      {"photo.jpg --x", refusal("photo.jpg")},
      {"photo.jpg " + recorder() + " x", refusal("photo.jpg")},
      {"photo\u2024jpg " + recorder() + " x", refusal("photo\u2024jpg")},
      {"\"photo.jpg\u2800\" " + recorder() + " x", refusal("photo.jpg\u2800")},
      {"photo.j\u0440g " + recorder() + " x", refusal("photo.j\u0440g")},
      {"x.jpg x", refusal("x.jpg")},
      {"x.j\u0440g x", refusal("x.j\u0440g")},
      // Every name the user went through counts: a link's and what it leads to.
      {"run-it " + recorder() + " x", refusal("run-it")},
      {"run-that " + recorder() + " x", refusal("run-that")},
      {"run-that", refusal("run-that")},
      {"cover.jpg " + recorder() + " x", refusal("cover.jpg")},
      {"photo.j\u0440g", refusal("photo.j\u0440g")},
      {"photo\u2024jpg", ""},
      {"photo.jpg\u2800", ""},
  };
  for (const auto& c : cases) {
    auto answer = submit(bridge, c.input, tree_.path());
    if (!c.error.empty()) {
      EXPECT_EQ(answer.error(), c.error) << c.input;
      EXPECT_TRUE(nothing_launched(bridge)) << c.input;
      continue;
    }
    ASSERT_TRUE(answer.ok) << c.input << ": " << answer.error();
    auto launched = next_launch(bridge);
    ASSERT_TRUE(launched) << c.input;
    EXPECT_EQ(launched->args, (std::vector<std::string>{"viewer", canonical(tree_ / c.input)})) << c.input;
  }
  EXPECT_TRUE(nothing_launched(bridge));
}

TEST_F(Address, DeletedPaneFolderStillOpensWhatNeedsNoWorkingFolder) {
  TestBridge bridge;
  const std::string gone = tree_ / "gone";
  const std::string docs = canonical(tree_ / "docs");
  tree_.file("docs/notes.txt", "n");

  auto bare = submit(bridge, "recorder x", gone);
  EXPECT_EQ(bare.error(), kNoFolder);
  EXPECT_EQ(submit(bridge, "../readme.txt", gone).error(),
            "路径不存在：../readme.txt（带空格的程序路径和参数请分开，并为路径加双引号）");

  auto absolute = submit(bridge, docs + "/notes.txt", gone);
  ASSERT_TRUE(absolute.ok) << absolute.error();
  auto launched = next_launch(bridge);
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->cwd, docs) << "the file's own folder";
  EXPECT_EQ(launched->args, (std::vector<std::string>{"editor", docs + "/notes.txt"}));
  auto program = submit(bridge, "\"" + tree_ / "my prog" + "\" " + recorder() + " x", gone);
  ASSERT_TRUE(program.ok) << program.error();
  launched = next_launch(bridge);
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->cwd, canonical(tree_.path()));

  auto uri = submit(bridge, "https://example.com/", gone);
  ASSERT_TRUE(uri.ok) << uri.error();
  launched = next_launch(bridge);
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->args, (std::vector<std::string>{"browser", "https://example.com/"}));
}

TEST(AddressText, EnvironmentExpansion) {
  ::setenv("KELO_A", "alpha", 1);
  ::setenv("KELO_EMPTY", "", 1);
  ::unsetenv("KELO_UNSET");
  ::unsetenv("kelo_a");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%KELO_A%", "alpha"},
      {"x%KELO_A%y%KELO_A%", "xalphayalpha"},
      {"%kelo_a%", "%kelo_a%"},  // names are case-sensitive here
      {"%KELO_UNSET%/x", "%KELO_UNSET%/x"},
      {"%KELO_EMPTY%", ""},
      {"%%", "%%"},
      {"100%", "100%"},
      {"%KELO_UNSET%KELO_A%", "%KELO_UNSET%KELO_A%"},  // scanning goes on after a pair's closing %
      {"%%KELO_A%", "%%KELO_A%"},
      {"a%KELO_A%%", "aalpha%"},
      // A shell's references, which this platform's users type.
      {"$KELO_A/x", "alpha/x"},
      {"${KELO_A}x", "alphax"},
      {"$KELO_Ax", "$KELO_Ax"},  // the name runs to the first character that cannot be in one
      {"$KELO_UNSET/${KELO_UNSET}", "$KELO_UNSET/${KELO_UNSET}"},
      {"$KELO_EMPTY|${KELO_EMPTY}", "|"},
      {"$ $1 ${} ${KELO_A", "$ $1 ${} ${KELO_A"},
      {"100$", "100$"},
      {"%KELO_DOLLAR%", "$KELO_A"},  // a value put in is not read again
      {"~", "/home/kelo"},
      {"~/a", "/home/kelo/a"},
      {"~kelo/a", "~kelo/a"},
      {"a/~", "a/~"},
  };
  const std::string saved_home = std::getenv("HOME");
  ::setenv("HOME", "/home/kelo", 1);
  ::setenv("KELO_DOLLAR", "$KELO_A", 1);
  for (const auto& c : cases)
    EXPECT_EQ(expand_env_vars(c.in), c.out) << c.in;
  ::setenv("HOME", saved_home.c_str(), 1);
}

TEST(AddressText, ProgramAndArgumentsSplitAtTheFirstWhiteSpace) {
  auto split = [](std::string_view s) {
    auto r = split_program_args(s);
    return r ? r->program + "|" + r->arguments : "error: " + r.error();
  };
  EXPECT_EQ(split("code ."), "code|.");
  EXPECT_EQ(split("code\u00a0\u2003 a  b "), "code|a  b ");
  EXPECT_EQ(split("\"my prog\"   a"), "my prog|a");
  EXPECT_EQ(split("\"my prog\"\u3000a"), "my prog|a");
  EXPECT_EQ(split("\"my prog\""), "my prog|");
  EXPECT_EQ(split("prog"), "prog|");
}

}  // namespace
}  // namespace kelo::files
