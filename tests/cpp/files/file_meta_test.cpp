#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_meta.hpp"
#include "files/fs_fixture.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TestBridge;

Json meta_of(TestBridge& bridge, const std::string& path) {
  auto answer = bridge.invoke("read_file_meta", {{"path", path}});
  EXPECT_TRUE(answer.ok) << path << ": " << answer.error();
  return answer.value;
}

TEST(FileMeta, RecordKeysAndValues) {
  TestBridge bridge;
  ScratchDir dir;
  const std::string path = dir.file("Notes.TXT", "héllo\n");
  ::utimensat(AT_FDCWD, path.c_str(),
              std::array<timespec, 2>{{{0, UTIME_OMIT}, {1'700'000'000, 123'000'000}}}.data(), 0);
  auto meta = bridge.invoke("read_file_meta", {{"path", path}});
  ASSERT_TRUE(meta.ok);
  // The text is compared as a dump so that the key order counts too.
  EXPECT_EQ(meta.value.dump(),
            Json::parse(
                R"({"path":")" + path +
                R"(","name":"Notes.TXT","is_dir":false,"is_file":true,"size":7,"modified_ms":1700000000123,)"
                R"("kind":"text","text":"héllo\n","text_truncated":false})")
                .dump());
}

TEST(FileMeta, KeyOrderIsTheRecordsOwn) {
  auto j = to_json(FileMeta{});
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "is_dir", "is_file", "size", "modified_ms",
                                            "kind", "text", "text_truncated"}));
}

TEST(FileMeta, KindsByExtension) {
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {
      {"a.c", "text"},         {"a.R", "text"},      {"x.Dockerfile", "text"}, {"a.gitignore", "text"},
      {"a.swift", "text"},     {"a.gradle", "text"}, {"a.tar.json", "text"},   {".gitignore", "other"},
      {"Dockerfile", "other"}, {"a.", "other"},      {"photo.JPEG", "image"},  {"x.tiff", "image"},
      {"x.flac", "audio"},     {"x.webm", "video"},  {"x.PDF", "pdf"},         {"x.tar.gz", "other"},
      {"x.docx", "other"},     {"x.tif", "other"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file_kind(c.name), c.kind) << c.name;
}

TEST(FileMeta, TextIsReadUpToItsLimits) {
  TestBridge bridge;
  ScratchDir dir;
  const struct {
    std::size_t size;
    std::size_t text_size;  // npos: no text
    bool truncated;
  } cases[] = {
      {0, 0, false},
      {TEXT_READ_CAP - 1, TEXT_READ_CAP - 1, false},
      {TEXT_READ_CAP, TEXT_READ_CAP, true},  // exactly the limit counts as cut
      {TEXT_READ_CAP + 1, TEXT_READ_CAP, true},
      {450 * 1024, TEXT_READ_CAP, true},
      {TEXT_SIZE_LIMIT, TEXT_READ_CAP, true},
      {TEXT_SIZE_LIMIT + 1, std::string::npos, false},
      {600 * 1024, std::string::npos, false},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("f" + std::to_string(c.size) + ".log", std::string(c.size, 'x'));
    auto meta = meta_of(bridge, path);
    EXPECT_EQ(meta["size"], c.size);
    EXPECT_EQ(meta["kind"], "text");
    if (c.text_size == std::string::npos) {
      EXPECT_TRUE(meta["text"].is_null()) << c.size;
    } else {
      ASSERT_TRUE(meta["text"].is_string()) << c.size;
      EXPECT_EQ(meta["text"].get<std::string>().size(), c.text_size) << c.size;
    }
    EXPECT_EQ(meta["text_truncated"], c.truncated) << c.size;
  }
}

TEST(FileMeta, NonTextContentHasNoText) {
  TestBridge bridge;
  ScratchDir dir;
  auto utf16 = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii)
      out += std::string{c, '\0'};
    return out;
  };
  const std::string cut_char = std::string(TEXT_READ_CAP - 1, 'a') + "\xC3\xA9" + "tail";
  const struct {
    const char* name;
    std::string bytes;
    bool has_text;
  } cases[] = {
      // UTF-16 is valid UTF-8 full of NULs and must not show as text.
      {"utf16.txt", utf16("hello world, this is a plain sentence"), false},
      {"nuls.txt", std::string(10, 'a') + std::string(1, '\0') + std::string(38, 'a'), false},  // 1 in 49
      {"latin1.txt",
       "caf\xE9 cr\xE8me br\xFBl\xE9"
       "e",
       false},
      // The limit is 2 % of the decoded text's bytes: one U+FFFD (3 bytes) in 50 is not below it, in 51 is.
      {"edge.txt", "\xFF" + std::string(47, 'a'), false},
      {"below.txt", "\xFF" + std::string(48, 'a'), true},
      {"cut.txt", cut_char, true},  // a character split at the read limit leaves one U+FFFD
  };
  for (const auto& c : cases) {
    auto meta = meta_of(bridge, dir.file(c.name, c.bytes));
    EXPECT_EQ(meta["text"].is_string(), c.has_text) << c.name;
  }
  auto cut = meta_of(bridge, dir / "cut.txt");
  EXPECT_TRUE(cut["text_truncated"].get<bool>());
  EXPECT_TRUE(cut["text"].get<std::string>().ends_with("a\xEF\xBF\xBD"));
  // Text that is not taken for text still tells whether reading was cut.
  auto big_utf16 = meta_of(bridge, dir.file("big16.txt", utf16(std::string(250 * 1000, 'z'))));
  EXPECT_TRUE(big_utf16["text"].is_null());
  EXPECT_TRUE(big_utf16["text_truncated"].get<bool>());
}

TEST(FileMeta, DecodingReplacesEachIllFormedPartOnce) {
  const struct {
    std::string bytes;
    std::string text;
    std::size_t suspect;
  } cases[] = {
      {"ok \xE4\xB8\xAD", "ok \xE4\xB8\xAD", 0},
      {"\xE4\xB8", "\xEF\xBF\xBD", 1},  // a cut character
      {"\xF0\x9F\x98", "\xEF\xBF\xBD", 1},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},                  // an overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},  // a surrogate
      {"\xE4\xB8x", "\xEF\xBF\xBDx", 1},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD", 1},  // a replacement character already there
      {std::string("a\0b", 3), std::string("a\0b", 3), 1},
  };
  for (const auto& c : cases) {
    auto decoded = decode_lossy(c.bytes);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.suspect, c.suspect);
  }
}

TEST(FileMeta, LinksFoldersAndSpecialFiles) {
  TestBridge bridge;
  ScratchDir dir;
  const std::string big = dir.file("big.txt", std::string(600 * 1024, 'b'));
  // The link's own size decides whether its target is read; the size is the target's.
  auto link = meta_of(bridge, dir.link("link.md", big));
  EXPECT_EQ(link["size"], 600 * 1024);
  EXPECT_EQ(link["is_file"], true);
  EXPECT_EQ(link["text"].get<std::string>().size(), TEXT_READ_CAP);
  EXPECT_EQ(link["text_truncated"], true);

  auto folder = meta_of(bridge, dir.dir("notes.md"));
  EXPECT_EQ(folder["kind"], "text");
  EXPECT_EQ(folder["is_dir"], true);
  EXPECT_EQ(folder["is_file"], false);
  EXPECT_TRUE(folder["text"].is_null());
  EXPECT_EQ(folder["text_truncated"], false);

  auto root = meta_of(bridge, "/");
  EXPECT_EQ(root["name"], "");
  EXPECT_EQ(root["kind"], "other");

  // No writer ever opens the FIFO: reading it would block the UI thread for good.
  const std::string fifo = dir / "x.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ::alarm(10);
  auto pipe = meta_of(bridge, fifo);
  ::alarm(0);
  EXPECT_EQ(pipe["kind"], "special");
  EXPECT_TRUE(pipe["text"].is_null());
  EXPECT_EQ(pipe["text_truncated"], false);

  EXPECT_EQ(bridge.invoke("read_file_meta", {{"path", dir / "nosuch.txt"}}).error(),
            "没有那个文件或目录 (os error 2)");
  dir.link("dangling.txt", dir / "nosuch.txt");
  EXPECT_EQ(bridge.invoke("read_file_meta", {{"path", dir / "dangling.txt"}}).error(),
            "没有那个文件或目录 (os error 2)");
}

// Only a regular file is a file. What else a name may stand for (a FIFO, a socket, a device, a link to one)
// is neither a file nor of the kind its name reads as, in the preview's answer and in the entry records, so
// that no page previews, thumbnails or sizes it.
TEST(FileMeta, OnlyARegularFileIsAFile) {
  TestBridge bridge;
  ScratchDir dir;
  const std::string picture = dir.file("r.png", "png");
  const std::string fifo = dir / "p.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string socket_path = dir / "s.jpg";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string to_fifo = dir.link("l.png", fifo);
  struct Case {
    std::string path;
    bool file;
    const char* kind;
    const char* ext;
  };
  const std::vector<Case> cases = {
      {picture, true, "image", "png"},     {fifo, false, "special", ""},
      {socket_path, false, "special", ""}, {to_fifo, false, "special", ""},
      {"/dev/zero", false, "special", ""},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases)
    paths.push_back(c.path);
  ::alarm(10);  // nothing may open the FIFO
  auto entries = bridge.invoke("entries_for_paths", {{"paths", paths}});
  ASSERT_TRUE(entries.ok) << entries.error();
  ASSERT_EQ(entries.value.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    auto meta = meta_of(bridge, c.path);
    EXPECT_EQ(meta["is_file"], c.file);
    EXPECT_EQ(meta["is_dir"], false);
    EXPECT_EQ(meta["kind"], c.kind);
    EXPECT_TRUE(meta["text"].is_null());
    const Json& entry = entries.value[i];
    EXPECT_EQ(entry["is_file"], c.file);
    EXPECT_EQ(entry["is_dir"], false);
    EXPECT_EQ(entry["ext"], c.ext);
    EXPECT_EQ(entry["size"], c.file ? 3 : 0);
  }
  ::alarm(0);
  ::close(sock);
}

}  // namespace
}  // namespace kelo::files
