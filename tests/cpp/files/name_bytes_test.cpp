// Names that are not UTF-8, driven as a page drives them: every call's frame goes through the page channel
// as JSON text, with the paths the listing answered. Beside each such name lies the file whose name is what
// replacing the bad byte with U+FFFD would give, so acting on a mended path would hit it.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "files/fs_fixture.hpp"
#include "files/launch_fixture.hpp"
#include "files/transfer_fixture.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;

const std::string kVictim = "x\xff.txt";
const std::string kBystander = "x\xEF\xBF\xBD.txt";  // what the victim's name reads as when mended
const std::string kLatin = "caf\xe9.txt";            // a Latin-1 name

struct ByteNames {
  ScratchDir d;
  ByteNames() {
    d.file(kVictim, "VICTIM");
    d.file(kBystander, "BYSTANDER");
    d.file(kLatin, "LATIN");
    d.dir("out");
  }
  // name -> path, as list_dir answered them to a page.
  std::map<std::string, std::string> listed(test::TestBridge& bridge) const {
    auto answer = bridge.invoke_as_page("list_dir", {{"path", d.path()}, {"showHidden", false}});
    EXPECT_TRUE(answer.ok) << answer.error();
    std::map<std::string, std::string> out;
    for (const auto& row : answer.value)
      out[row["name"].get<std::string>()] = row["path"].get<std::string>();
    return out;
  }
};

std::string content(const std::string& path) {
  return test::exists_own(path) ? test::read_text(path) : "(none)";
}

TEST(NameBytes, EachListedRowNamesItsOwnFile) {
  ByteNames t;
  test::TestBridge bridge;
  const auto rows = t.listed(bridge);
  ASSERT_EQ(rows.size(), 4u);
  const std::map<std::string, std::string> expected = {
      {kVictim, "VICTIM"}, {kBystander, "BYSTANDER"}, {kLatin, "LATIN"}};
  std::vector<std::string> paths;
  for (const auto& [name, text] : expected) {
    ASSERT_TRUE(rows.contains(name)) << name;
    EXPECT_EQ(rows.at(name), t.d / name);
    EXPECT_EQ(content(rows.at(name)), text);
    paths.push_back(rows.at(name));
  }

  // The paths a page sends back describe the same files, in its order.
  auto entries = bridge.invoke_as_page("entries_for_paths", {{"paths", paths}});
  ASSERT_TRUE(entries.ok) << entries.error();
  ASSERT_EQ(entries.value.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(entries.value[i]["path"], paths[i]);
    EXPECT_EQ(entries.value[i]["size"], content(paths[i]).size());
  }

  // A query holds bytes as a path does: the bad byte finds its name, U+FFFD the name that holds it.
  for (const std::string& name : {kVictim, kBystander}) {
    auto hits = bridge.invoke_as_page("search_files",
                                      {{"root", t.d.path()}, {"query", name.substr(0, name.size() - 4)}});
    ASSERT_TRUE(hits.ok) << hits.error();
    ASSERT_EQ(hits.value.size(), 1u);
    EXPECT_EQ(hits.value[0]["path"], t.d / name);
  }
}

// Each command is given the path of one row; that file alone changes, the others keep their contents.
TEST(NameBytes, EveryCommandActsOnTheRowsFileAndNoOther) {
  enum class After { Gone, Kept };
  const struct Case {
    const char* label;
    std::string acted;   // the row's name
    std::string target;  // where its content lands, relative to the folder; empty: nowhere
    After source;
  } cases[] = {
      {"trash", kVictim, "", After::Gone},
      {"trash", kLatin, "", After::Gone},
      {"delete", kVictim, "", After::Gone},
      {"copy", kVictim, "out/" + kVictim, After::Kept},
      {"copy into its own folder", kLatin, "caf\xe9 (1).txt", After::Kept},
      {"move", kVictim, "out/" + kVictim, After::Gone},
      {"rename", kLatin, "caf\xe9 old.txt", After::Gone},
      {"queue copy", kVictim, "out/" + kVictim, After::Kept},
      {"queue move", kLatin, "out/" + kLatin, After::Gone},
  };
  const std::map<std::string, std::string> texts = {
      {kVictim, "VICTIM"}, {kBystander, "BYSTANDER"}, {kLatin, "LATIN"}};
  for (const auto& c : cases) {
    const std::string label =
        std::string(c.label) + " " + Json(c.acted).dump(-1, ' ', true, Json::error_handler_t::replace);
    ByteNames t;
    test::TransferBridge bridge;
    const auto rows = t.listed(bridge);
    ASSERT_TRUE(rows.contains(c.acted)) << label;
    const std::string path = rows.at(c.acted);
    const std::string command = c.label;
    test::Answer answer;
    if (command == "trash" || command == "delete") {
      answer = bridge.invoke_as_page(command + "_paths", {{"paths", {path}}});
      ASSERT_TRUE(answer.ok) << label << ": " << answer.error();
      EXPECT_EQ(answer.value["succeeded"], Json::array({path})) << label;
      EXPECT_EQ(answer.value["failed"], Json::array()) << label;
    } else if (command.starts_with("copy") || command == "move") {
      const std::string dest = command == "copy into its own folder" ? t.d.path() : t.d / "out";
      answer = bridge.invoke_as_page(command == "move" ? "move_paths" : "copy_paths",
                                     {{"sources", {path}}, {"destDir", dest}});
      ASSERT_TRUE(answer.ok) << label << ": " << answer.error();
      EXPECT_EQ(answer.value, 1) << label;
    } else if (command == "rename") {
      answer = bridge.invoke_as_page("rename_path", {{"oldPath", path}, {"newPath", t.d / c.target}});
      ASSERT_TRUE(answer.ok) << label << ": " << answer.error();
    } else {
      answer = bridge.invoke_as_page(
          "transfer_enqueue",
          {{"sources", {path}}, {"destDir", t.d / "out"}, {"op", command == "queue copy" ? "copy" : "move"}});
      ASSERT_TRUE(answer.ok) << label << ": " << answer.error();
      const Json job = bridge.wait_final(answer.value.get<std::uint64_t>());
      EXPECT_EQ(job["status"], "done") << label;
      ASSERT_EQ(job["results"].size(), 1u) << label;
      EXPECT_EQ(job["results"][0]["source"], path) << label;
      EXPECT_EQ(job["results"][0]["dest"], t.d / c.target) << label;
    }
    EXPECT_EQ(content(t.d / c.acted), c.source == After::Kept ? texts.at(c.acted) : "(none)") << label;
    if (!c.target.empty()) {
      EXPECT_EQ(content(t.d / c.target), texts.at(c.acted)) << label;
    }
    for (const auto& [name, text] : texts) {
      if (name != c.acted) {
        EXPECT_EQ(content(t.d / name), text) << label << ": " << name << " was touched";
      }
    }
  }
}

class NameBytesOpen : public test::LaunchFixture {};

TEST_F(NameBytesOpen, OpeningARowOpensItsFile) {
  ByteNames t;
  test::TestBridge bridge;
  const auto rows = t.listed(bridge);
  for (const std::string& name : {kVictim, kLatin}) {
    auto answer = bridge.invoke_as_page("open_path", {{"path", rows.at(name)}});
    ASSERT_TRUE(answer.ok) << answer.error();
    auto launched = next_launch(bridge);
    ASSERT_TRUE(launched);
    ASSERT_EQ(launched->args.size(), 2u);
    EXPECT_EQ(launched->args[1], std::filesystem::canonical(t.d.path()).string() + "/" + name);
  }
}

}  // namespace
}  // namespace kelo::files
