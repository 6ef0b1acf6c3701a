/*
 * Checks how folders and single paths become records, on real scratch folders. Some tests go
 * through the bridge with JSON arguments, as list_dir and entries_for_paths; others call
 * list_folder or fs_entry_from_path directly and look at the entries. Tests that need many kinds
 * of entry build a fresh Tree, and the rest create just the files they use. Expected times come
 * from lstat on the same files, so no clock value is written into the tests.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "files/entry.hpp"
#include "files/fs_fixture.hpp"
#include "files/listing.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TestBridge;

std::vector<std::string> names_of(const Json& answer) {
  std::vector<std::string> out;
  for (const auto& e : answer)
    out.push_back(e["name"].get<std::string>());
  return out;
}

// Returns a pointer into the answer, so the answer must outlive it. Null means that no record has
// the name.
const Json* find_named(const Json& answer, const std::string& name) {
  for (const auto& e : answer)
    if (e["name"] == name) return &e;
  return nullptr;
}

// Links of every kind, hidden names, mixed case, non-ASCII and a name that is not UTF-8.
struct Tree {
  ScratchDir root;
  Tree() {
    // The two bytes matter: to-file points here and is expected to report size 2.
    root.file("b", "bb");
    root.file("A");
    root.file("c");
    root.dir("Z");
    root.dir("a-dir");
    root.file(".hidden", "x");
    root.dir(".git");
    root.file("Éclair.TXT", "12345");
    root.file("écrin");
    root.file("archive.tar.GZ");
    root.file("notes.");
    root.dir("photos.2020");
    // Link targets are relative, so they resolve from the folder that holds the link.
    root.link("to-file", "b");
    root.link("to-dir", "Z");
    root.link("dangling", "nowhere");
    // The escape \xfe ends before the n, which is no hex digit, so the name goes on as plain text.
    root.file(std::string("bad\xff\xfename"), "q");
  }
};

TEST(ListDir, FoldersFirstThenLowerCasedNamesAndHiddenFilter) {
  Tree t;
  TestBridge bridge;
  auto shown = bridge.invoke("list_dir", {{"path", t.root.path()}, {"showHidden", false}});
  ASSERT_TRUE(shown.ok) << shown.error();
  // Folders (a link to a folder is one) come first; é sorts after every ASCII letter by its UTF-8 bytes.
  const std::vector<std::string> expected = {
      "a-dir",           "photos.2020", "to-dir",   "Z",      "A",       "archive.tar.GZ", "b",
      "bad\xff\xfename", "c",           "dangling", "notes.", "to-file", "Éclair.TXT",     "écrin"};
  // Sorting on raw bytes would put Z before a-dir; lower-cased, it follows to-dir. Likewise
  // Éclair.TXT precedes écrin because l sorts below r once both begin with "éc".
  EXPECT_EQ(names_of(shown.value), expected);

  auto all = bridge.invoke("list_dir", {{"path", t.root.path() + "/"}, {"showHidden", true}});
  ASSERT_TRUE(all.ok);
  // The two extra records are .hidden and .git. The latter leads the list because it is a folder
  // and a dot sorts before letters.
  EXPECT_EQ(all.value.size(), expected.size() + 2);
  EXPECT_EQ(all.value[0]["name"], ".git");
  const Json* hidden = find_named(all.value, ".hidden");
  ASSERT_TRUE(hidden);
  EXPECT_TRUE((*hidden)["hidden"].get<bool>());
  // A leading dot starts no extension, so "hidden" is not taken for one.
  EXPECT_EQ((*hidden)["ext"], "");
  // A folder path ending in "/" gets no second separator.
  EXPECT_EQ((*hidden)["path"], t.root.path() + "/.hidden");
}

TEST(ListDir, RecordKeysAndLinkDerivations) {
  Tree t;
  struct stat b_st {};
  ASSERT_EQ(::lstat((t.root / "b").c_str(), &b_st), 0);
  TestBridge bridge;
  auto answer = bridge.invoke("list_dir", {{"path", t.root.path()}, {"showHidden", false}});
  ASSERT_TRUE(answer.ok);
  const Json& to_file = *find_named(answer.value, "to-file");
  EXPECT_TRUE(to_file["is_symlink"].get<bool>());
  EXPECT_TRUE(to_file["is_file"].get<bool>());
  // Size and time are those of b, reached through the link. The link's own size would be 1, the
  // length of its target text "b".
  EXPECT_EQ(to_file["size"], 2);
  EXPECT_EQ(to_file["modified_ms"], modified_ms_of(b_st));

  const Json& to_dir = *find_named(answer.value, "to-dir");
  EXPECT_TRUE(to_dir["is_symlink"].get<bool>());
  EXPECT_TRUE(to_dir["is_dir"].get<bool>());
  EXPECT_FALSE(to_dir["is_file"].get<bool>());
  // Folders report size 0, whatever the file system says, and so does a link to one.
  EXPECT_EQ(to_dir["size"], 0);

  const Json& dangling = *find_named(answer.value, "dangling");
  EXPECT_TRUE(dangling["is_symlink"].get<bool>());
  EXPECT_FALSE(dangling["is_dir"].get<bool>());
  EXPECT_FALSE(dangling["is_file"].get<bool>());
  // With no target to measure, the size is 0 and not the 7 bytes of the link text "nowhere".
  EXPECT_EQ(dangling["size"], 0);
  EXPECT_EQ(dangling["ext"], "");
  EXPECT_GT(dangling["modified_ms"].get<std::int64_t>(), 0);

  // The name's own bytes, so that the path names this file.
  const Json* found = find_named(answer.value, "bad\xff\xfename");
  ASSERT_TRUE(found);
  const Json& bad = *found;
  EXPECT_EQ(bad["path"], t.root.path() + "/bad\xff\xfename");
  EXPECT_EQ(bad["size"], 1);
}

TEST(ListDir, WireRecordKeepsKeyOrder) {
  ScratchDir d;
  const std::string file = d.file("Note.Md", "hello");
  struct stat st {};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  auto entries = list_folder(d.path(), false);
  ASSERT_TRUE(entries);
  // Compared as text because parsed JSON could hide a change in key order or spacing. The
  // extension is lower-cased while the name keeps its case.
  EXPECT_EQ(core::to_compact_json(write_fs_entries(*entries)),
            "[{\"name\":\"Note.Md\",\"path\":\"" + file +
                "\",\"is_dir\":false,\"is_file\":true,\"is_symlink\":false,\"size\":5,\"modified_ms\":" +
                std::to_string(modified_ms_of(st)) + ",\"ext\":\"md\",\"hidden\":false}]");
}

TEST(ListDir, ExtensionsUseTheFullLowerCaseMapping) {
  Tree t;
  t.root.file("Report.PDF");
  t.root.file("İSTANBUL.İ");
  auto entries = list_folder(t.root.path(), true);
  ASSERT_TRUE(entries);
  std::map<std::string, std::string> ext;
  for (const auto& e : *entries)
    ext[e.name] = e.ext;
  EXPECT_EQ(ext["Report.PDF"], "pdf");
  // Only the part after the last dot counts, so this is gz and not tar.gz. A name that ends in its
  // dot, as "notes." does, has none.
  EXPECT_EQ(ext["archive.tar.GZ"], "gz");
  EXPECT_EQ(ext[".hidden"], "");
  EXPECT_EQ(ext["notes."], "");
  EXPECT_EQ(ext["photos.2020"], "");  // a folder has none
  EXPECT_EQ(ext["Éclair.TXT"], "txt");
  // U+0130 lower-cases to "i" with a combining dot above in the full mapping, where tolower leaves it alone.
  EXPECT_EQ(ext["İSTANBUL.İ"], "i\xCC\x87");
  // The final sigma takes its word-final form, as the full mapping says.
  EXPECT_EQ(core::lower_full("ÀÉÎ ΣΑΣ"), "àéî σας");
}

TEST(ListDir, TimesBefore1970AreZero) {
  ScratchDir d;
  const std::string old = d.file("old");
  // Access time comes first, then modification time. Both lie 365 * 86400 = 31,536,000 seconds
  // before 1970, which would be -31,536,000,000 ms if it were not raised to 0.
  const timespec times[2] = {{-86400 * 365, 0}, {-86400 * 365, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  auto entry = fs_entry_from_path(old);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->modified_ms, 0);
}

TEST(ListDir, FailuresNameThePathAsSent) {
  ScratchDir d;
  const std::string file = d.file("plain");
  TestBridge bridge;
  auto on_file = bridge.invoke("list_dir", {{"path", file}, {"showHidden", true}});
  EXPECT_FALSE(on_file.ok);
  // The message joins a fixed prefix, the path as given, the reason in Chinese and the system
  // error number: 20 is ENOTDIR here, 2 is ENOENT below.
  EXPECT_EQ(on_file.error(), "无法读取目录 " + file + ": 不是目录 (os error 20)");
  auto missing = bridge.invoke("list_dir", {{"path", d / "none"}, {"showHidden", true}});
  EXPECT_EQ(missing.error(), "无法读取目录 " + (d / "none") + ": 没有那个文件或目录 (os error 2)");
  // The flag has no default: leaving it out fails the call, and the error names the argument.
  auto no_flag = bridge.invoke("list_dir", {{"path", d.path()}});
  EXPECT_FALSE(no_flag.ok);
  EXPECT_NE(no_flag.error().find("showHidden"), std::string::npos);
}

TEST(EntriesForPaths, KeepsOrderAndDuplicatesAndDropsWhatHasNoEntry) {
  Tree t;
  TestBridge bridge;
  const Json paths = {"/",           t.root / "Z", t.root / "missing", t.root / "b",
                      t.root / "..", t.root / "Z", t.root / "dangling"};
  auto answer = bridge.invoke("entries_for_paths", {{"paths", paths}});
  ASSERT_TRUE(answer.ok) << answer.error();
  // Of seven paths, three drop out: "missing" does not exist, while "/" and the one ending in ".."
  // are folders without a name of their own at the end. Z stays twice, and the dangling link
  // counts because the link itself exists.
  ASSERT_EQ(answer.value.size(), 4u);
  EXPECT_EQ(answer.value[0]["path"], t.root / "Z");
  EXPECT_EQ(answer.value[1]["path"], t.root / "b");
  EXPECT_EQ(answer.value[2]["path"], t.root / "Z");
  EXPECT_EQ(answer.value[3]["name"], "dangling");
  // No hidden filter here.
  auto hidden = bridge.invoke("entries_for_paths", {{"paths", {t.root / ".hidden"}}});
  ASSERT_EQ(hidden.value.size(), 1u);
  EXPECT_TRUE(hidden.value[0]["hidden"].get<bool>());
}

}  // namespace
}  // namespace kelo::files
