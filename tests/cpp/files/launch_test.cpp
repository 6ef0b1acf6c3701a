#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "core/glib_ptr.hpp"
#include "core/utf8.hpp"
#include "files/launch_fixture.hpp"
#include "support/scoped_locale.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

// This test program doubles as an ELF program to launch: started with kRecordAsProgram in its environment
// it writes the recorder's record (working folder, its own name, arguments, standard input) into that folder
// and ends before any test runs.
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
  record += "program=" + cmdline.substr(0, start) + "\n";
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
  tree_.link("docs/holiday", photo);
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
      {docs + "/holiday", std::vector<std::string>{"viewer", photo}},  // nor one to a program so named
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

// What the row shows is what decides: a program runs only when its name is plain (one script as Unicode's
// security data allows, nothing but printable ASCII, letters, digits and marks on letters, no blanks in a
// row) and reads as a program's (no extension, a version, a program's own extension), with no document's
// extension after any mark before that, in the name or in what its look-alike letters read as. A name read as
// a document opens as that document, and one that names no type it can open runs nothing. The pane's double
// click, the address line, the line with arguments, a link to the file and a link named so all go by the same
// name.
TEST_F(OpenPath, AProgramRunsOnlyWhenItsNameReadsAsAProgram) {
  TestBridge bridge;
  const std::string docs = canonical(tree_.dir("docs"));
  const std::string links = canonical(tree_.dir("links"));
  // Script: opened alone as the text it names, run with arguments. Document: anything but running (refused,
  // or opened as the document it names).
  enum class Outcome { Runs, Viewer, Editor, Script, Refused, Document };
  using enum Outcome;
  struct Case {
    std::string name;
    Outcome outcome;
  };
  std::vector<Case> cases = {
      {"photo.jpg ", Viewer},
      {"photo.jpg\u00a0", Viewer},
      {"photo.jpg\u3000", Viewer},
      {"photo.jpg\u200b", Viewer},
      {"photo.jpg\ufeff", Viewer},
      {"photo.jpg\t", Viewer},
      {"photo.jpg\n", Viewer},
      {"photo.jpg\xff", Viewer},
      {"photo.jpg.", Viewer},
      {"photo.jp\u200bg", Viewer},
      {"photo.jpg \u200b.\u202e", Viewer},
      {"PHOTO.JPEG", Viewer},
      // Blanks that are no white space: braille, the Hangul fillers.
      {"photo.jpg\u2800", Viewer},
      {"photo.jpg\u3164", Viewer},
      {"photo.jpg\u115f\u1160\uffa0", Viewer},
      // Characters that look like a full stop.
      {"photo\u2024jpg", Viewer},
      {"photo\uff0ejpg", Viewer},
      {"photo\ufe52jpg", Viewer},
      {"photo\u3002jpg", Viewer},
      {"photo\u00b7jpg", Viewer},
      {"photo\u2e33jpg", Viewer},
      {"photo\u0701jpg", Viewer},
      {"photo\uff0ejpg\u2800", Viewer},
      // Look-alike letters and marks name no type: nothing to open it as, and it does not run.
      {"photo.j\u0440g", Refused},
      {"photo.jp\u011d", Refused},
      {"photo.jpg\u0302", Refused},
      {"photo.\uff4a\uff50\uff47", Refused},
      {"photo.j pg", Refused},
      {"photo.j\u3164pg", Refused},
      {"report\u2024pdf", Refused},  // no application for the type it names
      {"scan \u0323pdf", Refused},   // a combining dot below on a blank
      {"photo\u0660 jpg", Refused},
      {"photo.3gp", Refused},
      // Look-alike endings after marks drawn as a dot, each drawn as a picture's or a document's name.
      {"photo\u0660\u0458\u0440g", Refused},       // Cyrillic: drawn exactly as "photo·jpg"
      {"photo\ua78f\uff4a\uff50\uff47", Refused},  // full-width
      {"report\u02d9\uff30\uff24\uff26", Refused},
      {"photo \u0323\uff4a\uff50\uff47", Refused},
      {"photo\u0660jp\u0261", Refused},  // a Latin letter script g
      {"photo\u0660jpg\u0301", Refused},
      {"photo\ua78fjpg", Refused},  // a Latin letter that is a dot
      {"photo\u318djpg", Refused},  // a Hangul letter that is a dot
      {"setup\u0660ini", Refused},
      {"setup.ini", Document},
      {"photo\u06ddjpg", Refused},  // a visible format character
      // Another type's extension before a program's own, however far blanks push that out of a tile's view.
      {"photo.jpg" + std::string(40, ' ') + ".run", Refused},
      {"photo.jpg\u2800\u2800\u2800\u2800\u2800\u2800\u2800\u2800.run", Refused},
      {"photo\u00b7jpg\u3000\u3000\u3000\u3000.x86_64", Refused},
      {"photo.jpg     x.run", Document},
      {"photo.jpg x.run", Document},
      {"invoice.pdf.run", Document},
      {"photo.jpg (1)", Document},
      {"photo.jpg-1.2.3", Document},
      // Reversed on screen it reads "photonur.jpg".
      {"photo\u202egpj.run", Refused},
      // A script's name is not a program's when it is an ELF: it opens as the script it claims to be.
      {"tool.sh", Script},
      {"README", Editor},  // a document's whole name
      {"mytool\u2800", Document},
      {"tool", Runs},
      {"mytool", Runs},
      {"my-tool", Runs},
      {"tool_pdf", Runs},
      {"g++-12", Runs},
      {"gcc-12", Runs},
      {"clang++", Runs},
      {"x86_64-linux-gnu-gcc", Runs},
      {"my tool", Runs},
      {"mytool (1)", Runs},                    // as Kelo's own copy names it
      {"\u6587\u4ef6\u5de5\u5177", Runs},      // in Chinese
      {"\u30c4\u30fc\u30eb", Runs},            // in Japanese
      {"\ub3c4\uad6c", Runs},                  // in Korean
      {"caf\u00e9", Runs},                     // with a Latin accent
      {"\u6587\u4ef6\u5de5\u5177-1.2", Runs},  // a version after another script
      {"\u30c4\u30fc\u30eb.AppImage", Runs},   // a program's extension after another script
      {"tool-1.2", Runs},
      {"tool-1.2.3-rc1", Runs},
      {"python3.8", Runs},
      {"python3.11", Runs},
      {"x.AppImage", Runs},
      {"x.APPIMAGE", Runs},
      {"kelo-1.2.AppImage", Runs},
      {"tool-1.2.AppImage", Runs},
      {"node-v20.1.0-linux-x64", Runs},
      {"app.x86_64", Runs},
      {"game.x86_64", Runs},
      {"setup.run", Runs},
      {"tool.bin", Runs},
      // The machines release builds are named for.
      {"tool.amd64", Runs},
      {"tool.x64", Runs},
      {"tool.x86", Runs},
      {"tool.i386", Runs},
      {"tool.i686", Runs},
      {"tool.armhf", Runs},
      {"tool.aarch64", Runs},
  };
  // A document's extension pushed out of a tile's view by a run of blanks, whatever follows.
  for (const std::string blank : {" ", "\u2800", "\u3164"}) {
    std::string blanks;
    for (int i = 0; i < 60; ++i)
      blanks += blank;
    for (const std::string tail : {"x.run", "_.run", "..run", "-1.2.3"})
      cases.push_back({"photo.jpg" + blanks + tail, Document});
  }
  // Marks of other scripts and of the symbol blocks that draw as a dot, on no list of look-alikes: on their
  // own and after a blank, the ending after them is what the eye takes for the extension.
  for (const std::string mark : {
           "\u0660",  // Arabic-Indic digit zero
           "\u06f0",  // extended Arabic-Indic digit zero
           "\u02d9",  // dot above
           "\ua78f",  // Latin letter sinological dot
           "\u0971",  // Devanagari high spacing dot
           "\u0f0b",  // Tibetan intersyllabic tsheg
           "\u318d",  // Hangul letter araea
           "\u0323",  // combining dot below
           "\u0307",  // combining dot above
           "\u05c5",  // Hebrew lower dot
           "\u2981",  // Z notation spot
           "\u25cf",  // black circle
           "\u2e30",  // ring point
           "\u2e3c",  // stenographic full stop
           "\u2218",  // ring operator
           "\u00b0",  // degree sign
       }) {
    cases.push_back({"photo" + mark + "jpg", Refused});
    cases.push_back({"photo " + mark + "jpg", Refused});
  }
  // Endings drawn as "jpg", "png" or "pdf" in letters that are not those (full-width, Cyrillic, Greek,
  // Latin-script look-alikes, a mark on the last letter) after what draws as a dot in several scripts.
  const std::string dots[] = {
      "\u0660",  // Arabic-Indic digit zero
      "\u06d4",  // Arabic full stop
      "\u06dd",  // Arabic end of ayah
      "\u00b7",  // middle dot
      "\u0387",  // Greek ano teleia
      "\u02d9",  // dot above
      "\ua78f",  // Latin letter sinological dot
      "\u2024",  // one dot leader
      "\ufe52",  // small full stop
      "\uff0e",  // full-width full stop
      "\u3002",  // ideographic full stop
      "\u30fb",  // katakana middle dot
      "\u318d",  // Hangul letter araea
      "\u0701",  // Syriac supralinear full stop
      "\u0323",  // combining dot below
      ".",
  };
  const std::string look_alikes[] = {
      "jpg",
      "\uff4a\uff50\uff47",  // full-width
      "\u0458\u0440g",       // Cyrillic je and er
      "\u03c1ng",            // Greek rho
      "jp\u0261",            // Latin script g
      "pd\u0192",            // Latin f with hook
      "jpg\u0301",           // an acute on the g
      "jpg\u0323",           // a dot below the g
  };
  for (const auto& dot : dots)
    for (const auto& ending : look_alikes) {
      cases.push_back({"photo" + dot + ending, Document});
      cases.push_back({"photo " + dot + ending, Document});
    }
  // A name the table holds twice keeps its first, more exact outcome.
  std::vector<Case> unique;
  for (auto& c : cases)
    if (std::ranges::none_of(unique, [&](const Case& u) { return u.name == c.name; }))
      unique.push_back(std::move(c));
  cases = std::move(unique);
  const std::string runnable = program_named(docs, "runnable");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    program_named(docs, cases[i].name);
    tree_.link("links/to-" + std::to_string(i), docs + "/" + cases[i].name);
    tree_.link("links/" + cases[i].name, runnable);
  }

  struct Route {
    const char* route;
    // The path it opens, as given, and the program that path starts when the case runs.
    std::function<std::string(std::size_t index, const std::string& name)> path;
    std::function<std::string(std::size_t index, const std::string& name)> program;
    bool typed;
    bool with_arguments;
    bool named_by_link;  // the link's own name is the case's: the program it leads to is named "runnable"
  };
  const auto in_docs = [&](std::size_t, const std::string& name) { return docs + "/" + name; };
  const auto link_to = [&](std::size_t i, const std::string&) { return links + "/to-" + std::to_string(i); };
  const auto link_named = [&](std::size_t, const std::string& name) { return links + "/" + name; };
  const auto the_runnable = [&](std::size_t, const std::string&) { return runnable; };
  const Route routes[] = {
      {"double click", in_docs, in_docs, false, false, false},
      {"address line", in_docs, in_docs, true, false, false},
      {"address line with arguments", in_docs, in_docs, true, true, false},
      {"link to it", link_to, in_docs, false, false, false},
      {"link named so", link_named, the_runnable, false, false, true},
      // Typed with arguments, the link itself is started.
      {"link named so with arguments", link_named, link_named, true, true, true},
  };
  auto open_by = [&](const Route& route, const std::string& path) {
    if (!route.typed) return open(bridge, path);
    const std::string quoted = "\"" + path + "\"";
    return bridge.invoke("submit_address",
                         {{"input", route.with_arguments ? quoted + " x" : quoted}, {"currentDir", docs}});
  };
  ::setenv(kRecordAsProgram, log_dir().c_str(), 1);
  for (const auto& route : routes) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const auto& c = cases[i];
      // What a line cannot hold is not typed.
      if (route.typed && c.name.find_first_of("\r\n") != std::string::npos) continue;
      const std::string where = std::string(route.route) + ": " + c.name;
      const bool runs = c.outcome == Runs || (route.with_arguments && c.outcome == Script);
      const std::string path = route.path(i, c.name);
      const std::string refusal = "无法打开“" + core::to_valid_utf8(path) +
                                  "”：这是一个程序，但它的名称看起来像其他类型的文件，为安全起见没有运行它";
      auto answer = open_by(route, path);
      // Named by a link, a program that does not run has no document of that name to open as.
      if (!runs && (route.with_arguments || route.named_by_link || c.outcome == Refused)) {
        EXPECT_EQ(answer.error(), refusal) << where;
        // What started instead is this case's, not the next one's.
        if (answer.ok) next_launch(bridge);
        continue;
      }
      if (!runs && !answer.ok) {
        EXPECT_EQ(c.outcome, Document) << where << ": " << answer.error();
        EXPECT_EQ(answer.error(), refusal) << where;
        continue;
      }
      ASSERT_TRUE(answer.ok) << where << ": " << answer.error();
      auto launched = next_launch(bridge);
      ASSERT_TRUE(launched) << where;
      if (runs) {
        EXPECT_EQ(launched->program, route.program(i, c.name)) << where;
        EXPECT_EQ(launched->args,
                  route.with_arguments ? std::vector<std::string>{"x"} : std::vector<std::string>{})
            << where;
      } else if (launched->args.empty()) {
        ADD_FAILURE() << where << " ran as a program: " << launched->program;
      } else if (c.outcome != Document) {
        EXPECT_EQ(launched->args[0], c.outcome == Viewer ? "viewer" : "editor") << where;
      }
    }
    // Whatever was refused and ran after all is found here, named by its program.
    while (auto stray = next_launch(bridge, std::chrono::milliseconds(300)))
      ADD_FAILURE() << route.route << ": " << stray->program << " ran";
  }
  ::unsetenv(kRecordAsProgram);
}

// GLib's own words for an application that needs a terminal, when it finds none, are English under the C
// locale.
const std::string kNoTerminal = "它需要在终端中运行，但找不到可用的终端";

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
      {missing, "无法访问“" + missing + "”：没有那个文件或目录 (os error 2)"},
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
      {report,
       "无法打开“" + report + "”：这是一个程序，但它的名称看起来像其他类型的文件，为安全起见没有运行它"},
      {tree_ / "table.csv",
       "无法打开“" + canonical(tree_ / "table.csv") + "”：它的应用程序无法启动：" + kNoTerminal},
      {sheet, "无法打开“" + core::to_valid_utf8(sheet) + "”：它的应用程序无法启动：" + kNoTerminal},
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

// The words of text that are ASCII letters, three or more in a row: English, unless the text names them.
std::vector<std::string> ascii_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : std::string(text) + " ") {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      continue;
    }
    if (word.size() >= 3) words.push_back(word);
    word.clear();
  }
  return words;
}

TEST_F(OpenPath, ATypeWithoutAnApplicationIsDescribedInChineseUnderTheCLocale) {
  const test::ScopedLocale c_locale("C");
  ASSERT_TRUE(c_locale.applied());
  TestBridge bridge;
  const struct {
    const char* name;
    std::string bytes;
    const char* type;
  } files[] = {
      {"blob.bin", std::string("\x00\x01\xfe\xff", 4), "application/octet-stream"},
      {"archive.zip", std::string("PK\x03\x04\x14\0\0\0", 8), "application/zip"},
      {"notes.pdf", "%PDF-1.4\n", "application/pdf"},
      {"picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
  };
  for (const auto& f : files) {
    tree_.file(f.name, f.bytes);
    const std::string path = canonical(tree_ / f.name);
    const std::string start = "无法打开“" + path + "”：没有能打开此类文件的应用程序（";
    const std::string text = open(bridge, path).error();
    ASSERT_TRUE(text.starts_with(start) && text.ends_with("）")) << f.name << ": " << text;
    const std::string description = text.substr(start.size(), text.size() - start.size() - std::strlen("）"));
    // What GIO itself says under this locale is the fault: English.
    const core::GCharPtr english(g_content_type_get_description(f.type));
    EXPECT_NE(description, english.get()) << f.name;
    EXPECT_TRUE(std::ranges::any_of(description, [](char c) {
      return static_cast<unsigned char>(c) >= 0x80;
    })) << description;
    // Only the type's own token ("PDF", "PNG") may stand in Latin letters.
    for (const auto& word : ascii_words(description))
      EXPECT_NE(std::string_view(f.type).find(word), std::string_view::npos) << f.name << ": " << description;
  }
  EXPECT_TRUE(nothing_launched(bridge));
}

}  // namespace
}  // namespace kelo::files
