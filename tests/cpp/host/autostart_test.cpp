/*
 * Drives the autostart commands through a test bridge and compares their answers with the desktop
 * entry on disk. Writing and reading are tested apart: some tests set the entry by command, others
 * write its text by hand and ask only whether it counts as on. It counts when its Exec value names
 * a program with this executable's file name, so the expected texts are built from the running
 * test's own path. The last test puts files and folders in the way to provoke system errors.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host/autostart.hpp"
#include "platform/autostart_entry.hpp"
#include "support/file_text.hpp"
#include "support/test_bridge.hpp"

namespace kelo::host {
namespace {

namespace fs = std::filesystem;
using core::Json;
using test::read_file;
using test::TestBridge;
using test::write_file;

std::string exe() {
  return current_exe_string().value();
}

std::string exe_name() {
  return fs::path(exe()).filename().string();
}

// Changes ASCII letters only, so the bytes of a UTF-8 name stay intact.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool autostart_get(TestBridge& bridge) {
  auto answer = bridge.invoke("autostart_get");
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(answer.ok) << answer.error();
  return answer.value.get<bool>();
}

TEST(Autostart, SetWritesTheEntryAndGetReadsItBack) {
  TestBridge bridge;
  const auto path = platform::autostart_entry_path();
  EXPECT_FALSE(autostart_get(bridge));
  // Switching off what was never on succeeds.
  auto off = bridge.invoke("autostart_set", {{"enabled", false}});
  ASSERT_TRUE(off.ok) << off.error();
  EXPECT_TRUE(off.value.is_null());

  // The path goes in unescaped, so this comparison holds only while the test binary's own path has
  // no character that the entry would escape.
  const std::string expected =
      "[Desktop Entry]\nType=Application\nName=Kelo\nExec=\"" + exe() + "\" --desktop\n";
  // The second round writes over an existing entry and must leave the same text.
  for (int round = 0; round < 2; ++round) {
    auto on = bridge.invoke("autostart_set", {{"enabled", true}});
    ASSERT_TRUE(on.ok) << on.error();
    EXPECT_TRUE(on.value.is_null());
    EXPECT_EQ(read_file(path), expected);
    EXPECT_TRUE(autostart_get(bridge));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
      << "one entry, no temporary file left";

  ASSERT_TRUE(bridge.invoke("autostart_set", {{"enabled", false}}).ok);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(autostart_get(bridge));

  EXPECT_EQ(bridge.invoke("autostart_set", Json::object()).error(),
            "invalid args `enabled` for command `autostart_set`: command autostart_set missing required key "
            "enabled");
  EXPECT_EQ(bridge.invoke("autostart_set", {{"enabled", "true"}}).error(),
            "invalid args `enabled` for command `autostart_set`: invalid type: string \"true\", expected a "
            "boolean");
  // The refused arguments came after the entry was removed, so a file here would mean that a bad
  // call had written one.
  EXPECT_FALSE(fs::exists(path));
}

TEST(Autostart, ExecValuesThatNameThisProgram) {
  const std::string name = exe_name();
  // The first word of Exec is taken and its last path component compared, ignoring letter case.
  // Unquoted, "/opt/other place/..." ends at the blank and yields "other", so it fails. In the row
  // with the escaped quote the file holds two backslashes and a quote; the key file's own
  // unescaping leaves one backslash and the quote, which then does not close the path.
  const std::pair<std::string, bool> cases[] = {
      {"\"/opt/other place/" + upper(name) + "\" --desktop", true},  // another folder, other letter case
      {"\"" + exe() + "\"", true},
      {"/opt/other place/" + name + " --desktop", false},  // unquoted: cut at the blank
      {"/opt/" + name + " --desktop", true},
      {"\"\" /opt/" + name + " --desktop", false},  // empty quoted part
      {"\"/opt/" + name + " --desktop", true},      // unclosed quote stays part of the first word
      {"\"/opt/" + name + "\"/x --desktop", true},
      {"/opt/" + name + "/ --desktop", true},  // a trailing separator names the folder
      {"\"/opt/" + name + "/sub/\" --desktop", false},
      {"\\s\\t \"/opt/" + name + "\" --desktop \\t\\n\\r", true},  // white space around the text
      {"\"/opt/a\\\\\"b/" + name + "\" --desktop", true},          // an escaped quote inside the quoted path
      {"\"/opt/" + name + "x\"", false},
      {"\"/opt/" + name.substr(1) + "\"", false},
      {"\"/\" --desktop", false},
      {"\"/opt/..\" --desktop", false},
      {"\\s", false},
      {"", false},
  };
  TestBridge bridge;
  for (const auto& [exec, expected] : cases) {
    write_file(platform::autostart_entry_path(), "[Desktop Entry]\nType=Application\nExec=" + exec + "\n");
    EXPECT_EQ(autostart_get(bridge), expected) << exec;
  }
}

TEST(Autostart, EntriesThatCountAsAbsent) {
  // This Exec would count as on by itself, so each refusal below comes from the structure around
  // it: hidden, in another group, under a localized key, or in a file with stray text before its
  // first group.
  const std::string exec = "Exec=\"" + exe() + "\" --desktop\n";
  const std::string files[] = {
      "[Desktop Entry]\nHidden=true\n" + exec,
      "[Desktop Entry]\nName=Kelo\n[Other]\n" + exec,
      "[Desktop Entry]\nExec[de]=\"" + exe() + "\"\n",
      "not a key file\n" + exec,
  };
  TestBridge bridge;
  for (const auto& text : files) {
    write_file(platform::autostart_entry_path(), text);
    EXPECT_FALSE(autostart_get(bridge)) << text;
  }
  // The counterpart to the first case: the value of Hidden decides, not its presence.
  write_file(platform::autostart_entry_path(), "[Desktop Entry]\nHidden=false\n" + exec);
  EXPECT_TRUE(autostart_get(bridge));
}

// Escaping happens in two layers, the key file's and the quoting inside Exec, and each has its own
// step back: reading the entry undoes the first, taking the program path the second. The paths
// hold characters special to either layer, and must return byte for byte.
TEST(Autostart, AnyProgramPathSurvivesTheEntryEscaping) {
  for (const std::string path :
       {"/opt/we\"ird $HOME `x`/back\\slash/100%/kelo", "/opt/tab\there/new\nline/k e"}) {
    write_file(platform::autostart_entry_path(), platform::autostart_entry_text(path, "--desktop"));
    const auto exec = platform::read_autostart_exec();
    ASSERT_TRUE(exec.has_value()) << path;
    EXPECT_EQ(stored_program_path(*exec), path);
  }
}

TEST(Autostart, FailuresKeepTheirFormWithTheErrorNumber) {
  TestBridge bridge;
  const auto path = platform::autostart_entry_path();
  {
    // A plain file stands where the folder belongs, so opening the entry fails with 20, "not a
    // directory" on Linux. Switching off still succeeds, as no entry can exist below a file.
    write_file(path.parent_path(), "a file where the folder should be");
    EXPECT_EQ(bridge.invoke("autostart_set", {{"enabled", true}}).error(),
              "无法打开 XDG 自启项（错误码 20）");
    EXPECT_TRUE(bridge.invoke("autostart_set", {{"enabled", false}}).ok) << "no entry can be there";
    EXPECT_FALSE(autostart_get(bridge));
    fs::remove(path.parent_path());
  }
  {
    // A folder occupies the temporary name that the entry is written under first, which gives 21,
    // "is a directory". The real entry must not appear after such a failure.
    write_file(platform::autostart_entry_path().parent_path() / "Kelo.desktop.tmp" / "block", "");
    EXPECT_EQ(bridge.invoke("autostart_set", {{"enabled", true}}).error(), "无法写入自启项（错误码 21）");
    EXPECT_FALSE(fs::exists(path));
    fs::remove_all(path.parent_path());
  }
  {
    // Now the entry's own path is a folder with something in it. Removal must fail and leave the
    // content alone, so it may not delete recursively.
    write_file(path / "block", "");
    EXPECT_EQ(bridge.invoke("autostart_set", {{"enabled", false}}).error(), "无法删除自启项（错误码 21）");
    EXPECT_FALSE(autostart_get(bridge));
    EXPECT_TRUE(fs::exists(path / "block"));
  }
}

}  // namespace
}  // namespace kelo::host
