/*
 * Exercises reading, patching and saving the settings document through the settings_get and
 * settings_set commands and the functions beneath them. A set reads the file, merges the patch
 * into it, writes the result by way of a temporary sibling, sends the merged document to every
 * window as an event and then answers with it. When any step fails, the answer carries the error,
 * the old file stays as it was and no event leaves. The tests therefore look at four things
 * together: the answer, the bytes on disk, the leftover temporary file and the events.
 */
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/state_file.hpp"
#include "framework/settings_document.hpp"
#include "platform/paths.hpp"
#include "support/file_text.hpp"
#include "support/test_bridge.hpp"

namespace kelo::host {
namespace {

namespace fs = std::filesystem;
using core::Json;
using fw::desktop_takeover_enabled;
using fw::load_settings;
using fw::merge_json_patch;
using fw::settings_path;
using test::read_file;
using test::TestBridge;
using test::write_file;

constexpr const char* kNotObject = "设置补丁必须是 JSON 对象";

// Adds the comparison's result, 1 or 0, for each event the given window received, so other events
// do not disturb the count.
int settings_events(TestBridge& bridge, const std::string& label = "main") {
  int n = 0;
  for (const auto& e : bridge.events(label))
    n += e.name == "settings://changed";
  return n;
}

TEST(SettingsDocument, FirstSetCreatesTheFolderAndExactBytes) {
  TestBridge bridge;
  // The bridge starts without a data folder. Reading must answer an empty object even then, and
  // the first set has to make the folder itself.
  ASSERT_FALSE(fs::exists(platform::data_dir()));
  auto got = bridge.invoke("settings_get");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.value, Json::object());

  auto set = bridge.invoke("settings_set", {{"patch", {{"desktop", {{"takeover", false}}}}}});
  ASSERT_TRUE(set.ok) << set.error();
  EXPECT_EQ(read_file(settings_path()), "{\n  \"desktop\": {\n    \"takeover\": false\n  }\n}");

  // Keys in byte order at every level, only quote, backslash and control characters escaped, no final
  // newline.
  Json patch =
      Json::parse(R"({"b": {"a": [1, {"y": 2, "x": null}], "Z": {}}, "A": "q\"b\\s/\u0001\t\n中文é"})");
  // The patch is merged into the document written above, which is why "desktop" appears in the
  // expected text although this patch does not mention it. Byte order puts capitals first: "A"
  // before "b", and "Z" before "a".
  set = bridge.invoke("settings_set", {{"patch", patch}});
  ASSERT_TRUE(set.ok) << set.error();
  const std::string expected =
      "{\n"
      "  \"A\": \"q\\\"b\\\\s/\\u0001\\t\\n中文é\",\n"
      "  \"b\": {\n"
      "    \"Z\": {},\n"
      "    \"a\": [\n"
      "      1,\n"
      "      {\n"
      "        \"x\": null,\n"
      "        \"y\": 2\n"
      "      }\n"
      "    ]\n"
      "  },\n"
      "  \"desktop\": {\n"
      "    \"takeover\": false\n"
      "  }\n"
      "}";
  EXPECT_EQ(read_file(settings_path()), expected);
  // The temporary sibling must be gone after a successful write, having become the settings file.
  EXPECT_FALSE(fs::exists(platform::data_dir() / "settings.json.tmp"));
  EXPECT_EQ(bridge.invoke("settings_get").value, set.value);
}

TEST(SettingsDocument, MergePatchTable) {
  struct Case {
    const char* target;
    const char* patch;
    const char* merged;
  };
  // A null removes its member, but inside an array it is kept, because arrays are replaced whole
  // and never merged. An object patched over a non-object starts from empty, so "text" patched
  // with {} gives {}, while {"k":1} patched with {} keeps k. Removing the last member leaves the
  // empty parent in place.
  const Case cases[] = {
      {R"({"desktop":{"iconSize":48,"takeover":true}})", R"({"desktop":null})", R"({})"},
      {R"({"desktop":{"iconSize":48,"takeover":true}})", R"({"desktop":{"iconSize":null}})",
       R"({"desktop":{"takeover":true}})"},
      {R"({"desktop":{"iconSize":48}})", R"({"desktop":{"iconSize":null}})", R"({"desktop":{}})"},
      {R"({})", R"({"a":{"b":null}})", R"({"a":{}})"},
      {R"({"missing":1})", R"({"nothing":null})", R"({"missing":1})"},
      {R"({"desktop":{"takeover":true}})", R"({"desktop":5})", R"({"desktop":5})"},
      {R"({"desktop":5})", R"({"desktop":{"takeover":true}})", R"({"desktop":{"takeover":true}})"},
      {R"({"a":[1,2]})", R"({"a":[3]})", R"({"a":[3]})"},
      {R"({"a":[{"k":1}]})", R"({"a":[{"j":null}]})", R"({"a":[{"j":null}]})"},
      {R"({"a":{"k":1}})", R"({"a":{}})", R"({"a":{"k":1}})"},
      {R"({"a":"text"})", R"({"a":{}})", R"({"a":{}})"},
      {R"({"zzz":1,"desktop":{"takeover":true}})", R"({"desktop":{"sortBy":"name"}})",
       R"({"desktop":{"sortBy":"name","takeover":true},"zzz":1})"},
  };
  for (const auto& c : cases) {
    Json target = Json::parse(c.target);
    // Merges in place, so target holds the result afterwards.
    merge_json_patch(target, Json::parse(c.patch));
    EXPECT_EQ(target, Json::parse(c.merged)) << c.target << " + " << c.patch;
  }
}

TEST(SettingsDocument, PatchThatIsNoObjectChangesNothing) {
  TestBridge bridge({"main", "board-a"});
  const std::string before = "{\"zzz\": 1}";
  // Deliberately not in the form the writer produces, so even a rewrite with the same content
  // would change the bytes and be caught below.
  write_file(settings_path(), before);
  for (const Json& patch : {Json(nullptr), Json::array({1}), Json("x"), Json(5), Json(true)}) {
    auto answer = bridge.invoke("settings_set", {{"patch", patch}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), kNotObject) << patch.dump();
  }
  // A missing patch is refused when the arguments are bound, with a different text from a patch of
  // the wrong type. An explicit null counts as present and gets the second kind of error above.
  auto missing = bridge.invoke("settings_set", Json::object());
  EXPECT_EQ(
      missing.error(),
      "invalid args `patch` for command `settings_set`: command settings_set missing required key patch");
  EXPECT_EQ(read_file(settings_path()), before);
  EXPECT_EQ(settings_events(bridge), 0);
  EXPECT_EQ(settings_events(bridge, "board-a"), 0);
}

TEST(SettingsDocument, TextThatIsNoObjectReadsEmptyAndIsReplaced) {
  // A byte order mark, an array, trailing text, a cut-off object, no text and a bare string. These
  // files can be read but hold no object, so unlike the unreadable files further down they may be
  // overwritten.
  for (const std::string bad : {"\xEF\xBB\xBF{\"a\": 1}", "[]", "{\"a\": 1} x", "{\"a\": ", "", "\"text\""}) {
    TestBridge bridge;
    write_file(settings_path(), bad);
    EXPECT_EQ(bridge.invoke("settings_get").value, Json::object()) << bad;
    // With no usable document the takeover setting falls back to its default, true.
    EXPECT_TRUE(desktop_takeover_enabled());
    auto set = bridge.invoke("settings_set", {{"patch", {{"k", 2}}}});
    ASSERT_TRUE(set.ok) << set.error();
    EXPECT_EQ(read_file(settings_path()), "{\n  \"k\": 2\n}") << bad;
  }
}

TEST(SettingsDocument, EmptyPatchRewritesInByteOrder) {
  TestBridge bridge;
  // Members out of order, uneven spacing and a final newline, all of which the rewrite has to
  // normalize. Nested objects are sorted as well, so x comes before y.
  write_file(settings_path(), " {\"b\":1,   \"B\":{\"y\":[],\"x\":true},\"a\":\"\"}\n");
  auto set = bridge.invoke("settings_set", {{"patch", Json::object()}});
  ASSERT_TRUE(set.ok) << set.error();
  EXPECT_EQ(read_file(settings_path()),
            "{\n  \"B\": {\n    \"x\": true,\n    \"y\": []\n  },\n  \"a\": \"\",\n  \"b\": 1\n}");
  // An empty patch changes no value, yet it still counts as a write and sends its one event.
  EXPECT_EQ(settings_events(bridge), 1);
}

// A file that is there but cannot be read holds settings we cannot see; replacing it would lose them.
TEST(SettingsDocument, FileThatCannotBeReadIsNeverReplaced) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string error;
  };
  // Each row builds one obstacle at the settings path and gives the system error it leads to. The
  // link's target is its own bare file name, which is resolved in the link's folder and so leads
  // back to the link without end.
  const Case cases[] = {
      {"a folder in its place",
       [](const fs::path& p) {
         fs::create_directories(p);
         write_file(p / "keep", "x");
       },
       "无法读取设置：是一个目录 (os error 21)"},
      {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
       "无法读取设置：符号连接的层数过多 (os error 40)"},
      // Sparse: larger than any document is read, at no cost on disk.
      {"a file over the size cap",
       [](const fs::path& p) {
         write_file(p, "{}");
         fs::resize_file(p, core::kDocumentCap + 1);
       },
       "无法读取设置：文件过大 (os error 27)"},
  };
  for (const auto& c : cases) {
    TestBridge bridge;
    const auto path = settings_path();
    // Starts each case with an empty folder that exists, because a link cannot be created inside a
    // missing parent.
    fs::remove_all(path.parent_path());
    fs::create_directories(path.parent_path());
    c.make(path);
    // Read as {}, the page would take its defaults for the user's settings.
    EXPECT_EQ(bridge.invoke("settings_get").error(), c.error) << c.what;
    auto set = bridge.invoke("settings_set", {{"patch", {{"k", 1}}}});
    EXPECT_FALSE(set.ok) << c.what;
    EXPECT_EQ(set.error(), c.error) << c.what;
    // One condition for each case, and the order matters: the later checks would throw on the
    // self-link, and file_size would throw on the folder, so they are reached only after the
    // earlier ones said no.
    EXPECT_TRUE(fs::is_symlink(path) || fs::exists(path / "keep") ||
                fs::file_size(path) == core::kDocumentCap + 1)
        << c.what;
    EXPECT_FALSE(fs::exists(platform::data_dir() / "settings.json.tmp")) << c.what;
    EXPECT_EQ(settings_events(bridge), 0) << c.what;
  }
}

TEST(SettingsDocument, FileWithoutReadPermissionIsNeverReplaced) {
  // Root bypasses permission bits, so the read would succeed and the expected error would never
  // come.
  if (::geteuid() == 0) GTEST_SKIP() << "skipped: root reads a file without read permission";
  TestBridge bridge;
  write_file(settings_path(), "{\"mine\": true}");
  fs::permissions(settings_path(), fs::perms::none);
  EXPECT_EQ(bridge.invoke("settings_get").error(), "无法读取设置：权限不够 (os error 13)");
  auto set = bridge.invoke("settings_set", {{"patch", {{"k", 1}}}});
  EXPECT_EQ(set.error(), "无法读取设置：权限不够 (os error 13)");
  // Access is given back only so that the test itself can read the file and compare its content.
  fs::permissions(settings_path(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_file(settings_path()), "{\"mine\": true}");
}

// A document its readers could not read back is never written: two large patches that each fit, but not
// together, leave the first one standing and every later read and write working.
TEST(SettingsDocument, AWriteTheReaderCouldNotReadBackIsRefused) {
  TestBridge bridge;
  // Two of these add up to the cap plus 2048 bytes before any JSON around them is counted, so one
  // fits and both together cannot.
  const std::string half(core::kDocumentCap / 2 + 1024, 'x');
  // Documents of tens of MiB take their time under the sanitizers, and more on a loaded machine.
  const std::chrono::seconds slow(150);
  ASSERT_TRUE(bridge.invoke("settings_set", {{"patch", {{"a", half}}}}, "main", slow).ok);
  const auto size_before = fs::file_size(settings_path());
  auto second = bridge.invoke("settings_set", {{"patch", {{"b", half}}}}, "main", slow);
  EXPECT_EQ(second.error(), "无法写入设置：文件过大 (os error 27)");
  EXPECT_EQ(fs::file_size(settings_path()), size_before);
  // Only the first write sent an event; the refused one must not announce a document that was
  // never saved.
  EXPECT_EQ(settings_events(bridge), 1);
  auto read = bridge.invoke("settings_get", Json::object(), "main", slow);
  ASSERT_TRUE(read.ok) << read.error();
  EXPECT_EQ(read.value["a"].get<std::string>().size(), half.size());
  EXPECT_FALSE(read.value.contains("b"));
  // Removing the large member and adding a small one in a single patch shows that the refusal left
  // the document usable. Only the merged result has to fit the cap.
  auto small = bridge.invoke("settings_set", {{"patch", {{"a", nullptr}, {"c", 1}}}}, "main", slow);
  ASSERT_TRUE(small.ok) << small.error();
  EXPECT_EQ(bridge.invoke("settings_get", Json::object(), "main", slow).value, (Json{{"c", 1}}));
}

// The two blocks fail at different steps: making the temporary file, and before that making the
// folder. Each error names the step that failed.
TEST(SettingsDocument, WriteFailuresLeaveTheFileAndSendNothing) {
  {
    TestBridge bridge;
    const std::string before = "{\"zzz\": 1}";
    write_file(settings_path(), before);
    // The temporary sibling cannot be made while a non-empty folder holds its name.
    write_file(platform::data_dir() / "settings.json.tmp" / "block", "");
    auto set = bridge.invoke("settings_set", {{"patch", {{"k", 1}}}});
    EXPECT_EQ(set.error(), "无法写入设置：是一个目录 (os error 21)");
    EXPECT_EQ(read_file(settings_path()), before);
    EXPECT_EQ(settings_events(bridge), 0);
  }
  {
    TestBridge bridge;
    // A plain file takes the place of the data folder, so creating the folder fails before any
    // settings could be written.
    fs::remove_all(platform::data_dir());
    write_file(platform::data_dir(), "a file where the folder should be");
    auto set = bridge.invoke("settings_set", {{"patch", {{"k", 1}}}});
    EXPECT_EQ(set.error(), "无法创建设置目录：不是目录 (os error 20)");
    EXPECT_EQ(settings_events(bridge), 0);
  }
}

TEST(SettingsDocument, EventReachesEveryWindowBeforeTheAnswer) {
  TestBridge bridge({"main", "board-a"});
  write_file(settings_path(), "{\"zzz\": 1}");
  auto set = bridge.invoke("settings_set", {{"patch", {{"desktop", {{"takeover", true}}}}}});
  ASSERT_TRUE(set.ok) << set.error();
  const Json merged = {{"desktop", {{"takeover", true}}}, {"zzz", 1}};
  EXPECT_EQ(set.value, merged);
  // The calling window gets two frames, the event and then the answer, so a page has the new
  // settings by the time its call completes.
  const auto& frames = bridge.frames("main");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]["event"], "settings://changed");
  EXPECT_EQ(frames[0]["payload"], merged);
  EXPECT_TRUE(frames[1].contains("ok"));
  // The other window had its copy by the time the caller got the answer.
  auto other = bridge.events("board-a");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].name, "settings://changed");
  EXPECT_EQ(other[0].payload, merged);
  // An empty target marks a broadcast; events sent to a single window carry that window's label
  // instead.
  EXPECT_TRUE(other[0].target.empty());
}

TEST(SettingsDocument, ConcurrentSetsAllSurviveInWriteOrder) {
  TestBridge bridge;
  constexpr int kCalls = 20;
  std::vector<std::uint64_t> ids;
  // All calls are started before the loop is pumped, so their read, merge and write steps may
  // overlap. Each patch adds its own key, k0 to k19.
  for (int i = 0; i < kCalls; ++i)
    ids.push_back(bridge.invoke_async("settings_set", {{"patch", {{"k" + std::to_string(i), i}}}}));
  ASSERT_TRUE(bridge.pump_until([&] {
    for (auto id : ids)
      if (!bridge.answer_for(id)) return false;
    return true;
  }));
  for (auto id : ids)
    EXPECT_TRUE(bridge.answer_for(id)->ok);
  const auto document = load_settings(settings_path());
  // If two sets had read the same old document, the later write would have erased the other's key
  // and left fewer than 20 members.
  EXPECT_EQ(document.size(), static_cast<std::size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i)
    EXPECT_EQ(document.value("k" + std::to_string(i), -1), i);
  // Each event carries one more member than the one before: events leave in the order of the writes.
  auto events = bridge.events();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kCalls));
  for (std::size_t i = 0; i < events.size(); ++i)
    EXPECT_EQ(events[i].payload.size(), i + 1);
}

TEST(SettingsDocument, TakeoverIsTrueUnlessABooleanSaysOtherwise) {
  // Only a real boolean false at desktop.takeover turns it off. The string "false", the number 0
  // and a desktop value that is no object all leave it on.
  const std::pair<const char*, bool> cases[] = {
      {R"({"desktop":{"takeover":false}})", false},
      {R"({"desktop":{"takeover":true}})", true},
      {R"({"desktop":{"takeover":"false"}})", true},
      {R"({"desktop":{"takeover":0}})", true},
      {R"({"desktop":false})", true},
      {R"({"desktop":[false]})", true},
      {R"({})", true},
  };
  EXPECT_TRUE(desktop_takeover_enabled()) << "no file";
  for (const auto& [text, expected] : cases) {
    // Each round overwrites the same file without telling anyone, so the answer has to come from a
    // fresh read each time.
    write_file(settings_path(), text);
    EXPECT_EQ(desktop_takeover_enabled(), expected) << text;
  }
}

}  // namespace
}  // namespace kelo::host
