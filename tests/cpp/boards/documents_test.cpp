/*
 * Checks the board id rule, the reading of a document's revision, and the commands that load, save
 * and create boards. The two free functions are called directly; the commands go through the
 * bridge after start(), and their answers are compared with the files on disk. Files are often
 * written by hand, so a case can hold text that a save would refuse. Change notices arrive through
 * the UI loop, so they are read only after settle().
 */
#include <unistd.h>

#include "boards/documents.hpp"
#include "boards/store.hpp"
#include "boards_fixture.hpp"
#include "core/errors.hpp"

namespace kelo::boards::testing {
namespace {

TEST(BoardIds, Rule) {
  // Together with the 65 characters below this pins the length limit at 64. The string must
  // outlive the loop, because the list keeps only its c_str().
  const std::string sixty_four(64, 'a');
  for (const char* id : {"a", "desktop", "b_1x9k", "A-Z_09", sixty_four.c_str()})
    EXPECT_TRUE(is_valid_board_id(id)) << id;
  // The ids are std::string here because the last one holds a zero byte: with the length 3 the
  // check sees all of it, while a C string would end after a valid "a".
  for (const std::string& id :
       {std::string(), std::string(65, 'a'), std::string("a b"), std::string("a.b"), std::string("画板"),
        std::string("caf\xC3\xA9"), std::string("../x"), std::string("a\0b", 3)})
    EXPECT_FALSE(is_valid_board_id(id)) << id;
}

// Only a JSON integer that fits a signed 64-bit value counts. 9223372036854775807 is read as it
// stands and one more gives 0; 1e3 is whole in value but written as floating point, so it gives 0
// too. A document that is no object also reads as 0.
TEST(BoardRevision, ReadingRule) {
  const struct {
    const char* doc;
    std::int64_t rev;
  } cases[] = {
      {R"({"updatedMs": 42})", 42},
      {R"({"updatedMs": -3})", -3},
      {R"({"updatedMs": 9223372036854775807})", 9223372036854775807},
      {R"({"updatedMs": 9223372036854775808})", 0},
      {R"({"updatedMs": 17.5})", 0},
      {R"({"updatedMs": 1e3})", 0},
      {R"({"updatedMs": "5"})", 0},
      {R"({})", 0},
      {R"([1])", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(board_updated_ms(Json::parse(c.doc)), c.rev) << c.doc;
}

using BoardLoad = BoardsTest;

TEST_F(BoardLoad, AnswersWhatTheFileHoldsOrTheReadersText) {
  start();
  auto missing = bridge.invoke("board_load", {{"id", "nope"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error(), "读取画板失败: " + core::os_error_text(ENOENT));

  // An invalid id never reaches the disk, not even as a path outside the folder.
  test::write_file(data / "x.json", "{}");
  // Joined to the boards folder, this id names the x.json written just above, so without the id
  // check the load would find a file and succeed.
  auto invalid = bridge.invoke("board_load", {{"id", "../x"}});
  EXPECT_EQ(invalid.error(), "非法画板 id: ../x");

  // Loading accepts a document that is not an object, although board_save refuses one.
  test::write_file(board_file("arr"), " [1, {\"b\": 2}]\n");
  auto array = bridge.invoke("board_load", {{"id", "arr"}});
  ASSERT_TRUE(array.ok);
  EXPECT_EQ(array.value, Json::parse(R"([1, {"b": 2}])"));

  // A byte order mark, text after the document and a document cut short are all parse errors. Only
  // the prefix is compared, since the detail behind it differs from case to case.
  for (const std::string& text :
       {std::string("\xEF\xBB\xBF{}"), std::string("{} x"), std::string("{\"a\":")}) {
    test::write_file(board_file("bad"), text);
    auto bad = bridge.invoke("board_load", {{"id", "bad"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error().starts_with("解析画板失败: ")) << bad.error();
  }
  // A lone E9 byte is not UTF-8, so this fails as a read error, before the text counts as JSON to
  // be parsed.
  test::write_file(board_file("latin"), "{\"name\": \"caf\xE9\"}");
  auto latin = bridge.invoke("board_load", {{"id", "latin"}});
  EXPECT_TRUE(latin.error().starts_with("读取画板失败: ")) << latin.error();
}

using BoardSave = BoardsTest;

// The exact bytes of a written board: keys in byte order at every level, two-space indentation, empty
// containers on one line, only quote, backslash and control characters escaped, no final line end.
TEST_F(BoardSave, WritesThePrettyFormByteForByte) {
  start();
  // The input differs from the output on purpose: keys are unsorted, -0 must come out as 0, and
  // the escaped é, U+007F and U+2028 must come out as plain bytes, while U+0001 stays escaped.
  Json doc = Json::parse(R"({"tiles": [{"z": 1, "id": "t1", "data": {}}], "name": "画\"板\\/", "id": "b1",
    "zz\u00e9": [], "Z": "\u0001\t\n\u007f\u2028", "n": [1.5, -0, 10, 0.1]})");
  ASSERT_TRUE(bridge.invoke("board_save", {{"id", "b1"}, {"board", doc}}).ok);
  const std::string expected =
      "{\n"
      "  \"Z\": \"\\u0001\\t\\n\x7f\xE2\x80\xA8\",\n"
      "  \"id\": \"b1\",\n"
      "  \"n\": [\n"
      "    1.5,\n"
      "    0,\n"
      "    10,\n"
      "    0.1\n"
      "  ],\n"
      "  \"name\": \"画\\\"板\\\\/\",\n"
      "  \"tiles\": [\n"
      "    {\n"
      "      \"data\": {},\n"
      "      \"id\": \"t1\",\n"
      "      \"z\": 1\n"
      "    }\n"
      "  ],\n"
      "  \"zz\xC3\xA9\": []\n"
      "}";
  EXPECT_EQ(test::read_file(board_file("b1")), expected);
}

TEST_F(BoardSave, IdRulesAndTheChangeNotice) {
  start();
  // The id inside the document is compared only when it is a string: the number 5 passes and is
  // stored unchanged. In the next save the document has no id, and none is added.
  EXPECT_TRUE(bridge.invoke("board_save", {{"id", "n"}, {"board", {{"id", 5}, {"updatedMs", 7}}}}).ok);
  EXPECT_EQ(stored("n"), Json::parse(R"({"id": 5, "updatedMs": 7})"));
  EXPECT_TRUE(bridge.invoke("board_save", {{"id", "plain"}, {"board", {{"k", true}}}}).ok);
  EXPECT_EQ(stored("plain"), Json::parse(R"({"k": true})"));

  // The high revision matters twice: the refused saves must leave it alone, and the accepted one
  // further down replaces it with 7, so a plain save does not raise revisions as a patch does.
  put_board("y", {{"id", "y"}, {"updatedMs", 900}});
  const std::string before = test::read_file(board_file("y"));
  EXPECT_EQ(bridge.invoke("board_save", {{"id", "y"}, {"board", {{"id", "x"}}}}).error(),
            "画板 id 与文档内 id 不一致");
  EXPECT_EQ(bridge.invoke("board_save", {{"id", "y"}, {"board", Json::array()}}).error(),
            "画板内容必须是 JSON 对象");
  EXPECT_EQ(bridge.invoke("board_save", {{"id", "a b"}, {"board", Json::object()}}).error(),
            "非法画板 id: a b");
  EXPECT_EQ(test::read_file(board_file("y")), before);

  // The notice carries the revision of the document as saved, even when the stored one was higher.
  ASSERT_TRUE(bridge.invoke("board_save", {{"id", "y"}, {"board", {{"id", "y"}, {"updatedMs", 7}}}}).ok);
  settle();
  auto events = changes();
  ASSERT_EQ(events.size(), 3u);  // n, plain, y; the failures sent nothing
  EXPECT_EQ(events[0].payload["rev"], 7);
  EXPECT_EQ(events[1].payload["rev"], 0);
  EXPECT_EQ(events[2].payload, Json::parse(R"({"id": "y", "reason": "saved", "rev": 7, "domains": []})"));
  // Comparing parsed payloads does not show the order of keys, so the frame is looked up as the
  // exact text that was sent.
  EXPECT_NE(
      std::find(raw_frames.begin(), raw_frames.end(),
                R"({"event":"board://changed","payload":{"id":"y","reason":"saved","rev":7,"domains":[]}})"),
      raw_frames.end());
}

// Writes go through "<name>.json.tmp" beside the target and never follow a link left there.
TEST_F(BoardSave, GoesThroughTheTemporarySibling) {
  start();
  // A directory with something in it occupies the temporary name, so the write fails with EISDIR
  // before the target comes into being.
  fs::create_directories(boards / "x.json.tmp" / "inside");
  auto blocked = bridge.invoke("board_save", {{"id", "x"}, {"board", Json::object()}});
  EXPECT_EQ(blocked.error(), core::os_error_text(EISDIR));
  EXPECT_FALSE(fs::exists(board_file("x")));

  const fs::path outside = data / "outside.txt";
  test::write_file(outside, "keep");
  // Writing through the link would change outside.txt. The link has to give way to a new file,
  // which is then moved onto the target, leaving nothing under the temporary name.
  fs::create_symlink(outside, boards / "y.json.tmp");
  ASSERT_TRUE(bridge.invoke("board_save", {{"id", "y"}, {"board", Json::object()}}).ok);
  EXPECT_EQ(test::read_file(outside), "keep");
  EXPECT_EQ(test::read_file(board_file("y")), "{}");
  EXPECT_FALSE(fs::exists(boards / "y.json.tmp"));
}

using BoardDesktop = BoardsTest;

TEST_F(BoardDesktop, CreatedOnceWithTheDefaultDocument) {
  start();
  auto first = bridge.invoke("board_desktop");
  ASSERT_TRUE(first.ok);
  const Json& d = first.value;
  EXPECT_EQ(d["createdMs"], d["updatedMs"]);
  EXPECT_GT(d["createdMs"].get<std::int64_t>(), 0);
  Json expected = Json::parse(R"({"activeTileId": null, "id": "desktop", "name": "桌面画板", "tiles": [],
    "layouts": {"board": {}, "desktop": {}, "main": {}}})");
  // The time of creation cannot be known beforehand, so both stamps are copied from the answer
  // once they are known to be equal and positive.
  expected["createdMs"] = d["createdMs"];
  expected["updatedMs"] = d["updatedMs"];
  EXPECT_EQ(d, expected);
  EXPECT_EQ(stored("desktop"), expected);

  // An existing desktop board comes back as stored: the missing name, layouts and stamps are not
  // filled in. Neither this call nor the one that created the board sends a notice.
  put_board("desktop", {{"id", "desktop"}, {"tiles", {{{"id", "t"}}}}});
  EXPECT_EQ(bridge.invoke("board_desktop").value, stored("desktop"));
  settle();
  EXPECT_TRUE(changes().empty());

  // Unparsable text is not the same as a missing file: it is reported and kept, never replaced by
  // the default document.
  test::write_file(board_file("desktop"), "{broken");
  auto broken = bridge.invoke("board_desktop");
  EXPECT_TRUE(broken.error().starts_with("解析画板失败: ")) << broken.error();
  EXPECT_EQ(test::read_file(board_file("desktop")), "{broken");
}

}  // namespace
}  // namespace kelo::boards::testing
