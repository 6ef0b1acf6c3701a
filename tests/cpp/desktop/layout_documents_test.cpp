// The layout profiles and the loose-icon document.
#include <sys/stat.h>
#include <functional>
#include <thread>
#include <vector>

#include "desktop/layout_documents.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

// Checks two documents that the desktop commands store on disk, layout profiles keyed by display
// fingerprint and the loose icon positions, and compares command answers with the file's text. The
// two differ on bad input: a profiles file that does not parse reads as empty, while cut-off loose
// JSON is an error. Profile saves change one entry inside a shared file and so must not overlap,
// whereas a loose save replaces the whole document. The settings file joins in where the keeping
// of broken text is tested.
class LayoutDocumentsTest : public DesktopTest {
 public:
  Json profiles_on_disk() { return Json::parse(read_text(layout_profiles_path())); }
};

TEST_F(LayoutDocumentsTest, SaveStoresTheRectsUnderTheFingerprintPretty) {
  EXPECT_EQ(bridge.invoke("desktop_layout_profiles_get").value, Json::parse(R"({"profiles":{}})"));
  Answer a = bridge.invoke("desktop_layout_profile_save",
                           {{"fingerprint", "e390c599e582e275"}, {"rects", {{"t1", {{"x", 1}, {"y", -2}}}}}});
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_TRUE(a.value.is_null());
  const std::string text = read_text(layout_profiles_path());
  // The text itself is searched, because parsing would hide the layout: an indent of two spaces
  // per level, with rects ahead of updatedMs.
  EXPECT_NE(text.find("\n  \"profiles\": {\n    \"e390c599e582e275\": {\n      \"rects\""), std::string::npos)
      << text;
  EXPECT_LT(text.find("\"rects\""), text.find("\"updatedMs\""));
  const Json got = bridge.invoke("desktop_layout_profiles_get").value;
  EXPECT_EQ(got["profiles"]["e390c599e582e275"]["rects"], Json::parse(R"({"t1":{"x":1,"y":-2}})"));
  EXPECT_TRUE(got["profiles"]["e390c599e582e275"]["updatedMs"].is_number_unsigned());
}

TEST_F(LayoutDocumentsTest, RefusesBadFingerprintsAndRectsWithoutWriting) {
  // Letters and digits pass, 1 to 128 of them. The list holds the empty text, one character too
  // many, a dot, a space and letters outside ASCII; the accepted save below sits exactly on the
  // limit of 128.
  for (const std::string& fp :
       {std::string(), std::string(129, 'a'), std::string("a.b"), std::string("a b"), std::string("指纹")}) {
    Answer a = bridge.invoke("desktop_layout_profile_save", {{"fingerprint", fp}, {"rects", Json::object()}});
    EXPECT_EQ(a.error(), "非法的显示配置指纹：" + fp);
  }
  EXPECT_TRUE(bridge
                  .invoke("desktop_layout_profile_save",
                          {{"fingerprint", std::string(128, 'Z')}, {"rects", Json::object()}})
                  .ok);
  // The accepted save created the file. It is removed so that its absence further down proves the
  // refused save wrote nothing.
  fs::remove(layout_profiles_path());
  Answer a = bridge.invoke("desktop_layout_profile_save", {{"fingerprint", "ok"}, {"rects", Json::array()}});
  EXPECT_EQ(a.error(), "桌面布局必须是以格子 id 为键的对象");
  EXPECT_FALSE(fs::exists(layout_profiles_path()));
  EXPECT_FALSE(bridge.invoke("desktop_layout_profile_save", {{"rects", Json::object()}}).ok);
}

TEST_F(LayoutDocumentsTest, KeepsTwelveNewestAndOtherKeys) {
  // Stored profiles with known ages; "bad" ones count as age 0 and go first, ties by key order.
  Json doc = {{"extra", {{"keep", true}}}, {"profiles", Json::object()}};
  for (int i = 0; i < 10; ++i)
    doc["profiles"]["p" + std::to_string(i)] = {{"rects", Json::object()}, {"updatedMs", 1000 + i}};
  // Ten dated profiles and these three make 13, and the save below makes 14, so two must go to
  // leave 12. A missing time, a text and a number beyond the signed 64-bit range all count as age
  // 0, and key order then removes a-missing and b-string.
  doc["profiles"]["a-missing"] = {{"rects", Json::object()}};
  doc["profiles"]["b-string"] = {{"rects", Json::object()}, {"updatedMs", "5"}};
  doc["profiles"]["c-huge"] = {{"rects", Json::object()}, {"updatedMs", 18446744073709551615ull}};
  write_text(layout_profiles_path(), doc.dump(2));

  ASSERT_TRUE(
      bridge.invoke("desktop_layout_profile_save", {{"fingerprint", "new"}, {"rects", Json::object()}}).ok);
  Json after = profiles_on_disk();
  EXPECT_EQ(after["extra"], Json::parse(R"({"keep":true})"));
  EXPECT_EQ(after["profiles"].size(), 12u);
  EXPECT_FALSE(after["profiles"].contains("a-missing"));
  EXPECT_FALSE(after["profiles"].contains("b-string"));
  EXPECT_TRUE(after["profiles"].contains("c-huge"));  // the later key of equal age 0 stays
  EXPECT_TRUE(after["profiles"].contains("new"));

  // Saving an existing fingerprint again replaces it and removes nothing.
  ASSERT_TRUE(
      bridge.invoke("desktop_layout_profile_save", {{"fingerprint", "p0"}, {"rects", {{"t", 1}}}}).ok);
  after = profiles_on_disk();
  EXPECT_EQ(after["profiles"].size(), 12u);
  EXPECT_EQ(after["profiles"]["p0"]["rects"], Json::parse(R"({"t":1})"));
  // p0 was stored with 1000, so a larger value shows that the save stamped a new time and did not
  // keep the old one.
  EXPECT_GT(after["profiles"]["p0"]["updatedMs"].get<std::uint64_t>(), 1000u);
}

TEST_F(LayoutDocumentsTest, ABrokenProfilesFileReadsAsEmpty) {
  // The texts break in different ways: cut-off JSON, an array as the root, profiles that are not
  // an object, and bytes that are not UTF-8.
  for (const char* text : {"{", "[]", R"({"profiles":[]})", "\xff\xfe"}) {
    write_text(layout_profiles_path(), text);
    EXPECT_EQ(bridge.invoke("desktop_layout_profiles_get").value, Json::parse(R"({"profiles":{}})"));
  }
}

// A document that no longer parses reads as empty and is replaced whole by its next write, which first keeps
// the text beside it: one copy, written once per breakage, replaced by the next one. Reads keep nothing, and
// a missing or empty file has nothing to keep.
TEST_F(LayoutDocumentsTest, BrokenTextIsKeptBesideByTheWriteThatReplacesIt) {
  // Pairs a file with the commands that write and read it, so both documents run through the same
  // steps. The write must leave something that differs from empty, or the check after it could not
  // tell a save from a loss.
  struct Document {
    const char* name;
    fs::path path;
    std::function<Answer()> write;
    std::function<Json()> read;
    Json empty;
    std::vector<std::string> broken;  // texts its reader takes as broken
  };
  const Document documents[] = {
      {"settings",
       fw::settings_path(),
       [&] {
         return bridge.invoke("settings_set", {{"patch", {{"k", 1}}}});
       },
       [&] { return bridge.invoke("settings_get").value; },
       Json::object(),
       {"{\"theme\": \"dark\", \"desktop\": {\"takeo", "[1, 2]"}},
      {"layout profiles",
       layout_profiles_path(),
       [&] {
         return bridge.invoke("desktop_layout_profile_save", {{"fingerprint", "fp"}, {"rects", {{"t", 1}}}});
       },
       [&] { return bridge.invoke("desktop_layout_profiles_get").value; },
       Json::parse(R"({"profiles":{}})"),
       {"{\"profiles\": {\"e390\": {\"rects\": {\"t1\"", "{\"profiles\": {\"a\xff\": {}}}",
        R"({"profiles":[]})"}},
  };
  // Identifies the file itself and not its content. A copy made again with the same text under a
  // new file would pass a text comparison but show another inode; a missing file gives 0.
  const auto inode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  for (const auto& doc : documents) {
    SCOPED_TRACE(doc.name);
    const fs::path kept = doc.path.string() + ".broken";
    const auto written = [&] {
      Answer a = doc.write();
      ASSERT_TRUE(a.ok) << a.error();
      EXPECT_NE(doc.read(), doc.empty);
    };

    // Missing, then sound: nothing kept.
    fs::remove(doc.path);
    // The first write meets no file and the second meets sound text, the two cases in which there
    // is nothing to keep.
    written();
    written();
    EXPECT_FALSE(fs::exists(kept));

    for (const auto& text : doc.broken) {
      SCOPED_TRACE(text);
      // Holds the copy left by the previous broken text, or nothing in the first round, to compare
      // with after the read.
      const std::string earlier = fs::exists(kept) ? read_text(kept) : "";
      write_text(doc.path, text);
      EXPECT_EQ(doc.read(), doc.empty);
      EXPECT_EQ(fs::exists(kept) ? read_text(kept) : "", earlier);  // reading keeps nothing
      written();
      EXPECT_EQ(read_text(kept), text);  // a later breakage replaces the copy of an earlier one
      // The next write replaces sound text: the copy stays as it was.
      const auto copy = inode(kept);
      written();
      EXPECT_EQ(inode(kept), copy);
      EXPECT_EQ(read_text(kept), text);
    }

    // An empty file holds nothing to recover: the copy of the last breakage stays.
    write_text(doc.path, "");
    // The write succeeds over the empty file, and the copy must still hold the last broken text;
    // keeping the empty text would have destroyed it.
    written();
    EXPECT_EQ(read_text(kept), doc.broken.back());
    // No temporary file may remain beside the kept copy after all these writes.
    EXPECT_FALSE(fs::exists(doc.path.string() + ".broken.tmp"));
  }
}

TEST_F(LayoutDocumentsTest, ConcurrentSavesLoseNoProfile) {
  std::vector<std::uint64_t> ids;
  // Each save adds its own fingerprint to one shared file. If two of them read the same old
  // content, the later write would drop the other's profile. Twelve is also the most that are
  // kept, so none goes missing through the limit.
  for (int i = 0; i < 12; ++i)
    ids.push_back(bridge.invoke_async("desktop_layout_profile_save",
                                      {{"fingerprint", "fp" + std::to_string(i)}, {"rects", {{"t", i}}}}));
  ASSERT_TRUE(bridge.pump_until([&] {
    for (auto id : ids)
      if (!bridge.answer_for(id)) return false;
    return true;
  }));
  for (auto id : ids)
    EXPECT_TRUE(bridge.answer_for(id)->ok) << bridge.answer_for(id)->error();
  EXPECT_EQ(profiles_on_disk()["profiles"].size(), 12u);
}

TEST_F(LayoutDocumentsTest, LooseGetAnswersWhatTheFileHolds) {
  EXPECT_EQ(bridge.invoke("desktop_loose_get").value, Json::parse(R"({"positions":{}})"));
  // Sound JSON is answered as it stands, even an array, although desktop_loose_set would refuse
  // one.
  write_text(desktop_loose_path(), "[1,2]");
  EXPECT_EQ(bridge.invoke("desktop_loose_get").value, Json::parse("[1,2]"));
  // Bytes that are not UTF-8 give the default, unlike the cut-off JSON below, which gives an
  // error.
  write_text(desktop_loose_path(), "\xff");
  EXPECT_EQ(bridge.invoke("desktop_loose_get").value, Json::parse(R"({"positions":{}})"));
  write_text(desktop_loose_path(), "{\"a\":");
  Answer a = bridge.invoke("desktop_loose_get");
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.error().starts_with("无法解析桌面图标布局：")) << a.error();
  // The text has five characters and ends where a value is due, so the parser reports the position
  // after them, column 6.
  EXPECT_NE(a.error().find("line 1, column 6"), std::string::npos) << a.error();
}

TEST_F(LayoutDocumentsTest, LooseSetWritesAnObjectPretty) {
  // The refusal comes before any write, so no file appears.
  EXPECT_EQ(bridge.invoke("desktop_loose_set", {{"data", Json::array()}}).error(),
            "桌面图标布局必须是 JSON 对象");
  EXPECT_FALSE(fs::exists(desktop_loose_path()));
  ASSERT_TRUE(bridge.invoke("desktop_loose_set", {{"data", {{"version", 1}, {"positions", {{"a", 1}}}}}}).ok);
  // version is passed first but positions is written first: the keys come out sorted, with no line
  // break at the end.
  EXPECT_EQ(read_text(desktop_loose_path()),
            "{\n  \"positions\": {\n    \"a\": 1\n  },\n  \"version\": 1\n}");
  EXPECT_EQ(bridge.invoke("desktop_loose_get").value["version"], 1);
}

TEST_F(LayoutDocumentsTest, OverlappingLooseSavesNeverLeaveATornFile) {
  // Large documents make a torn write likely if two saves shared the temporary file.
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 16; ++i) {
    Json positions = Json::object();
    for (int k = 0; k < 2000; ++k)
      positions["icon-" + std::to_string(k)] = {{"x", i}, {"y", k}};
    ids.push_back(
        bridge.invoke_async("desktop_loose_set", {{"data", {{"version", i}, {"positions", positions}}}}));
  }
  ASSERT_TRUE(bridge.pump_until([&] {
    for (auto id : ids)
      if (!bridge.answer_for(id)) return false;
    return true;
  }));
  for (auto id : ids)
    EXPECT_TRUE(bridge.answer_for(id)->ok) << bridge.answer_for(id)->error();
  // Any of the 16 saves may have been the last, so the expected x is taken from the stored
  // version. A torn file would fail to parse here or lack some of the 2000 positions.
  const Json stored = Json::parse(read_text(desktop_loose_path()));
  const int version = stored["version"];
  EXPECT_EQ(stored["positions"].size(), 2000u);
  EXPECT_EQ(stored["positions"]["icon-1999"]["x"], version);
}

}  // namespace
}  // namespace kelo::desktop::testing
