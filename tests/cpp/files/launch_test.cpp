#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "files/launch_fixture.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

// This test program doubles as an ELF program to launch: started with kRecordAsProgram in its environment
// it writes the recorder's record (working folder, arguments, standard input) into that folder and ends
// before any test runs.
constexpr const char* kRecordAsProgram = "KELO_TEST_RECORD_AS_PROGRAM";

const bool recorded_as_program = [] {
  const char* log = std::getenv(kRecordAsProgram);
  if (!log) return false;
  const std::string cmdline = test::read_text("/proc/self/cmdline");
  std::string record = "cwd=" + std::filesystem::current_path().string() + "\n";
  struct stat in {
  }, null{};
  if (::fstat(0, &in) == 0 && ::stat("/dev/null", &null) == 0 && in.st_ino == null.st_ino &&
      in.st_dev == null.st_dev)
    record += "stdin=null\n";
  std::size_t start = cmdline.find('\0');
  while (start != std::string::npos && start + 1 < cmdline.size()) {
    const auto end = cmdline.find('\0', start + 1);
    record += "arg=" + cmdline.substr(start + 1, end - start - 1) + "\n";
    start = end;
  }
  std::ofstream(std::string(log) + "/" + std::to_string(::getpid())) << record << "end\n";
  std::_Exit(0);
}();

using test::LaunchFixture;
using test::ScratchDir;
using test::TestBridge;

class OpenPath : public LaunchFixture {
 protected:
  test::Answer open(TestBridge& bridge, const std::string& path) {
    return bridge.invoke("open_path", {{"path", path}});
  }
  // This test program under another name in folder: run, it leaves a record without arguments.
  static std::string program_named(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
    if (::link(exe.c_str(), path.c_str()) != 0)
      std::filesystem::copy_file(exe, path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::string canonical(const std::string& p) { return std::filesystem::canonical(p).string(); }
  ScratchDir tree_;
};

TEST_F(OpenPath, FoldersGoToTheFileManagerAndFilesToTheirHandlerInTheirFolder) {
  TestBridge bridge;
  const std::string docs = canonical(tree_.dir("docs"));
  tree_.file("docs/a b.txt", "text");
  tree_.link("to-docs", docs);
  write_elf(tree_ / "docs/tool");

  const struct {
    std::string path;
    std::string cwd;
    std::vector<std::string> args;
  } cases[] = {
      {tree_ / "docs", "", {"files", docs}},
      {tree_ / "to-docs", "", {"files", docs}},  // links are followed
      {tree_ / "docs/a b.txt", docs, {"editor", docs + "/a b.txt"}},
      {tree_ / "to-docs/a b.txt", docs, {"editor", docs + "/a b.txt"}},
  };
  for (const auto& c : cases) {
    auto answer = open(bridge, c.path);
    ASSERT_TRUE(answer.ok) << c.path << ": " << answer.error();
    EXPECT_TRUE(answer.value.is_null());
    auto launched = next_launch(bridge);
    ASSERT_TRUE(launched) << c.path;
    EXPECT_EQ(launched->args, c.args) << c.path;
    if (!c.cwd.empty()) {
      EXPECT_EQ(launched->cwd, c.cwd) << c.path;
    }
  }
  EXPECT_TRUE(nothing_launched(bridge));
}

TEST_F(OpenPath, AnExecutableStartsWithoutArgumentsInItsFolder) {
  TestBridge bridge;
  const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
  tree_.link("kelo-program", exe);
  ::setenv(kRecordAsProgram, log_dir().c_str(), 1);
  auto answer = open(bridge, tree_ / "kelo-program");
  ::unsetenv(kRecordAsProgram);
  ASSERT_TRUE(answer.ok) << answer.error();
  auto launched = next_launch(bridge);
  ASSERT_TRUE(launched);
  EXPECT_EQ(launched->args, (std::vector<std::string>{})) << "argv[0] alone";
  EXPECT_EQ(launched->cwd, std::filesystem::path(exe).parent_path().string());
  EXPECT_TRUE(launched->stdin_is_null);
}

// The name decides whether a file runs: an executable named like a document opens as that document, and a
// launcher runs only where the desktop trusts it, whatever execute bits a stick's file system gives.
TEST_F(OpenPath, ANameOfADocumentTypeOpensAsThatDocumentAndNeverRuns) {
  TestBridge bridge;
  const std::string docs = canonical(tree_.dir("docs"));
  const std::string photo = program_named(docs, "holiday photo.jpg");
  program_named(docs, "tool.AppImage");
  program_named(docs, "tool-1.2");
  const std::string tool = program_named(docs, "tool");
  tree_.link("docs/cover.jpg", tool);
  const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=x\nExec=" + recorder() + " ran-the-entry\n";
  write_program(docs + "/Report.pdf.desktop", entry);
  write_program(apps + "/kelo-installed.desktop", entry);
  tree_.file("docs/not-executable.desktop", entry);
  std::filesystem::copy_file(docs + "/not-executable.desktop", apps + "/kelo-not-executable.desktop",
                             std::filesystem::copy_options::overwrite_existing);

  const struct {
    std::string path;
    std::optional<std::vector<std::string>> args;  // none: refused, and nothing runs
  } cases[] = {
      {photo, std::vector<std::string>{"viewer", photo}},
      {docs + "/tool.AppImage", std::vector<std::string>{}},  // a program's own type runs
      {docs + "/tool-1.2", std::vector<std::string>{}},       // so does one whose name ends in a version
      {docs + "/cover.jpg", std::nullopt},                    // a link named like a picture runs nothing
      {docs + "/Report.pdf.desktop", std::vector<std::string>{"editor", docs + "/Report.pdf.desktop"}},
      {docs + "/not-executable.desktop",
       std::vector<std::string>{"editor", docs + "/not-executable.desktop"}},
      {apps + "/kelo-not-executable.desktop",
       std::vector<std::string>{"editor", canonical(apps + "/kelo-not-executable.desktop")}},
      {apps + "/kelo-installed.desktop", std::vector<std::string>{"ran-the-entry"}},
  };
  ::setenv(kRecordAsProgram, log_dir().c_str(), 1);
  for (const auto& c : cases) {
    auto answer = open(bridge, c.path);
    if (!c.args) {
      EXPECT_FALSE(answer.ok) << c.path;
      EXPECT_TRUE(nothing_launched(bridge)) << c.path;
      continue;
    }
    ASSERT_TRUE(answer.ok) << c.path << ": " << answer.error();
    auto launched = next_launch(bridge);
    ASSERT_TRUE(launched) << c.path;
    EXPECT_EQ(launched->args, *c.args) << c.path;
  }
  ::unsetenv(kRecordAsProgram);
  EXPECT_TRUE(nothing_launched(bridge));
  std::filesystem::remove(apps + "/kelo-installed.desktop");
  std::filesystem::remove(apps + "/kelo-not-executable.desktop");
}

// What the row shows is what decides: a name that reads as a picture once the blanks, dots and characters
// that draw nothing at its end (or zero-width ones inside it) are left out opens as that picture.
TEST_F(OpenPath, AProgramWhoseNameReadsAsADocumentOpensAsThatDocument) {
  TestBridge bridge;
  const std::string docs = canonical(tree_.dir("docs"));
  const struct {
    std::string name;
    bool runs;
  } cases[] = {
      {"photo.jpg ", false},
      {"photo.jpg\u00a0", false},
      {"photo.jpg\u3000", false},
      {"photo.jpg\u200b", false},
      {"photo.jpg\ufeff", false},
      {"photo.jpg\t", false},
      {"photo.jpg\n", false},
      {"photo.jpg\xff", false},
      {"photo.jpg.", false},
      {"photo.jp\u200bg", false},
      {"photo.jpg \u200b.\u202e", false},
      {"tool", true},
      {"tool-1.2", true},
      {"python3.8", true},
  };
  ::setenv(kRecordAsProgram, log_dir().c_str(), 1);
  for (const auto& c : cases) {
    const std::string path = program_named(docs, c.name);
    auto answer = open(bridge, path);
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.error();
    auto launched = next_launch(bridge);
    ASSERT_TRUE(launched) << c.name;
    if (c.runs) {
      EXPECT_EQ(launched->args, (std::vector<std::string>{})) << c.name;
    } else {
      if (launched->args.empty()) {
        ADD_FAILURE() << c.name << " ran as a program";
        continue;
      }
      EXPECT_EQ(launched->args[0], "viewer") << c.name;
    }
    EXPECT_TRUE(nothing_launched(bridge)) << c.name;
  }
  ::unsetenv(kRecordAsProgram);
}

TEST_F(OpenPath, RefusalsNameThePathAsGiven) {
  TestBridge bridge;
  ASSERT_EQ(::mkfifo((tree_ / "pipe.log").c_str(), 0644), 0);
  tree_.file("blob.bin", std::string("\x00\x01\xfe\xff", 4));
  const std::string missing = tree_ / "nosuch";
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"", "路径无效"},
      {std::string("/tmp\0/x", 7), "路径无效"},
      {missing, "无法访问“" + missing + "”：No such file or directory (os error 2)"},
      {tree_ / "pipe.log", "“" + tree_ / "pipe.log" + "”不是可打开的文件"},
      {"/dev/null", "“/dev/null”不是可打开的文件"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(open(bridge, c.path).error(), c.expected) << c.path;

  // Documents whose application is missing or cannot start: the hint about program names is for programs.
  const std::string sheet = program_named(canonical(tree_.path()), "sheet.csv\u00a0");
  tree_.file("table.csv", "a,b\n");
  const std::string report = program_named(canonical(tree_.path()), "report.pdf ");
  const struct {
    std::string path;
    std::string expected_start;
  } failures[] = {
      {tree_ / "blob.bin", "无法打开“" + canonical(tree_ / "blob.bin") + "”：没有能打开此类文件的应用程序（"},
      {report, "无法打开“" + report + "”：没有能打开此类文件的应用程序（"},
      {tree_ / "table.csv", "无法打开“" + canonical(tree_ / "table.csv") +
                                "”：它的应用程序无法启动：Unable to find terminal required for application"},
      {sheet, "无法打开“" + core::to_valid_utf8(sheet) +
                  "”：它的应用程序无法启动：Unable to find terminal required for application"},
  };
  ::setenv(kRecordAsProgram, log_dir().c_str(), 1);
  for (const auto& f : failures) {
    const auto answer = open(bridge, f.path);
    EXPECT_TRUE(answer.error().starts_with(f.expected_start)) << answer.error();
    EXPECT_EQ(answer.error().find("请检查程序名"), std::string::npos) << answer.error();
  }
  ::unsetenv(kRecordAsProgram);
  EXPECT_TRUE(nothing_launched(bridge));
}

}  // namespace
}  // namespace kelo::files
