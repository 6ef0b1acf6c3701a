// The entry records written straight as text must be, byte for byte, what the JSON value of the same records
// serialises to: the page cannot tell which of the two answered.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "files/entry.hpp"
#include "files/fs_fixture.hpp"
#include "files/listing.hpp"

namespace kelo::files {
namespace {

using test::ScratchDir;

// Gives the 31 bytes 0x01 to 0x1f, which JSON requires to be escaped, and 0x7f, which it does not.
// NUL is left out because these texts also serve as file names on disk.
std::string every_control_character() {
  std::string text;
  for (char c = 1; c < 0x20; ++c)
    text.push_back(c);
  text.push_back('\x7f');
  return text;
}

// Names as a listing hands them over: raw bytes, mended to valid UTF-8.
const std::vector<std::string> kRawNames = {
    "plain.txt",
    every_control_character(),
    "tab\there\nnew line\rreturn",
    "quote\"d \"name\"",
    "back\\slash\\\\",
    "\"\\\"\\",
    "中文文件名.文档",
    "日本語とカタカナ.PDF",
    "한국어 이름",
    "emoji 😀🎉.png",
    "line\xe2\x80\xa8separator\xe2\x80\xa9",
    "bad\xff\xfe bytes",
    "truncated \xe4\xb8",
    "lone \xed\xa0\x80 surrogate",
    "overlong \xc0\xaf slash",
    ".hidden",
    "x.",
};

// The append function adds to what the string already holds, so each call starts from an empty
// one.
std::string direct(const std::vector<FsEntry>& entries) {
  std::string out;
  append_fs_entries(out, entries);
  return out;
}

// Compares the direct text with the serialised JSON value, first for all records together, then
// for each alone. The names go in as raw bytes, so both writers must also treat invalid UTF-8
// alike.
TEST(EntryWriter, SameBytesAsTheRecordsJsonForEveryKindOfName) {
  std::vector<FsEntry> entries;
  for (const auto& name : kRawNames) {
    entries.push_back(FsEntry{.name = name,
                              .path = "/folder \"quoted\"/" + name,
                              .is_dir = false,
                              .is_file = true,
                              .is_symlink = false,
                              .size = name.size(),
                              .modified_ms = 1700000000123,
                              .ext = extension_of(name),
                              .hidden = name.starts_with('.')});
  }
  struct Numbers {
    std::uint64_t size;
    std::int64_t modified_ms;
    bool is_dir, is_file, is_symlink, hidden;
  };
  // The extremes show a size above the signed 64-bit range, the largest time and a negative one.
  // The flags are combined freely, even directory with symlink, because the writer must copy each
  // as it stands.
  for (const Numbers& n : {Numbers{0, 0, true, false, true, false},
                           Numbers{std::numeric_limits<std::uint64_t>::max(), 1, false, true, false, true},
                           Numbers{1, std::numeric_limits<std::int64_t>::max(), false, false, true, false},
                           Numbers{12345, -1, false, false, false, false}}) {
    entries.push_back(FsEntry{.name = "n",
                              .path = "/n",
                              .is_dir = n.is_dir,
                              .is_file = n.is_file,
                              .is_symlink = n.is_symlink,
                              .size = n.size,
                              .modified_ms = n.modified_ms,
                              .ext = "",
                              .hidden = n.hidden});
  }
  EXPECT_EQ(direct(entries), core::to_compact_json(write_fs_entries(entries)));
  // No records still give a complete array, not an empty text.
  EXPECT_EQ(direct({}), "[]");
  // A single record has no separators, and a failure here names the record that the comparison of
  // the whole list cannot point out.
  for (const auto& e : entries)
    EXPECT_EQ(direct({e}), core::to_compact_json(write_fs_entries(std::vector<FsEntry>{e}))) << e.name;
}

TEST(EntryWriter, AListingOfOddNamesOnDiskWritesTheSameBytes) {
  ScratchDir d;
  // Each name must be distinct and free of slashes and NUL, or the count below no longer holds.
  // The overlong slash is two ordinary bytes to the file system.
  for (const auto& raw : kRawNames)
    d.file(raw, raw);
  d.dir("中文目录");
  d.link("link \"to\" \\dir", "中文目录");
  d.link("dangling\x01", "nowhere");
  auto listed = list_folder(d.path() + "/", true);
  ASSERT_TRUE(listed.has_value());
  // The three extra entries are the folder and the two links. The count also proves that .hidden
  // and the dangling link were listed, so their bytes are compared too.
  ASSERT_EQ(listed->size(), kRawNames.size() + 3);
  EXPECT_EQ(direct(*listed), core::to_compact_json(write_fs_entries(*listed)));
}

// The string writer on its own, texts no listing gives included.
TEST(EntryWriter, StringsMatchTheCompactWriter) {
  std::vector<std::string> texts = kRawNames;
  // The length is given because a plain literal would end at the NUL: 3 + 1 + 6 = 10 bytes.
  texts.push_back(std::string("nul\0inside", 10));
  texts.push_back("");
  texts.push_back("\xff");
  // The first three bytes of a four-byte character, cut off by the end of the text, so a decoder
  // must not read past it.
  texts.push_back("end \xf0\x9f\x98");
  for (const auto& t : texts) {
    std::string out;
    core::append_json_string(out, t);
    EXPECT_EQ(out, core::to_compact_json(core::Json(t))) << t;
  }
}

}  // namespace
}  // namespace kelo::files
