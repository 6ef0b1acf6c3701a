/*
 * Drives the board list, current-board and delete commands through the bridge against real files
 * in the boards folder. Each test prepares files, invokes a command and compares its answer, then
 * often the files left behind. The tests that check announcements call settle() before reading
 * changes(), and count the events so that a refused command which announced something would show
 * up. The three suite names are aliases of one fixture, BoardsTest.
 */
#include <algorithm>

#include "boards_fixture.hpp"
#include "core/errors.hpp"

namespace kelo::boards::testing {
namespace {

using BoardList = BoardsTest;

// The expected order is by updatedMs, highest first: 9, 5, then 0 for "c", which has none. The
// numeric name of "c" is replaced by the default title. "desktop" would lead with 99 if it were
// not left out, and a missing or non-string id also drops a file.
TEST_F(BoardList, NewestFirstAndOnlyRecognisedBoards) {
  start();
  put_board("a", {{"id", "a"}, {"updatedMs", 5}, {"name", "A"}});
  put_board("b", {{"id", "b"}, {"updatedMs", 9}, {"name", "B"}});
  put_board("c", {{"id", "c"}, {"name", 3}});
  put_board("x", {{"id", "y"}, {"updatedMs", 1}});  // its id names another file: left out
  put_board("desktop", {{"id", "desktop"}, {"updatedMs", 99}});
  put_board("noid", {{"name", "n"}});
  put_board("numid", {{"id", 4}});
  // The next three files carry revision 50, above the 9 of the newest real board, so any of them
  // wrongly accepted would head the list. The extension must be exactly lower-case .json with a
  // name before it.
  test::write_file(boards / "a.json.tmp", R"({"id": "tmp", "updatedMs": 50})");
  test::write_file(boards / "up.JSON", R"({"id": "up", "updatedMs": 50})");
  test::write_file(boards / ".json", R"({"id": "dot", "updatedMs": 50})");
  test::write_file(boards / "notes.txt", "hello");
  test::write_file(boards / "broken.json", "{");
  test::write_file(boards / "current", "a");
  auto answer = bridge.invoke("board_list");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json::parse(R"([
    {"id": "b", "name": "B", "updated_ms": 9},
    {"id": "a", "name": "A", "updated_ms": 5},
    {"id": "c", "name": "画板", "updated_ms": 0}])"));
}

// A board file copied by hand still holds the original's id. Listed by that id it would be a second row
// that loads, saves and deletes the original; it is left out, with one line on standard error each.
TEST_F(BoardList, FilesWhoseIdNamesAnotherFileAreLeftOutWithALogLine) {
  start();
  put_board("b", {{"id", "b"}, {"updatedMs", 7}, {"name", "原件"}});
  const struct {
    const char* file;
    const char* id;
  } strays[] = {
      {"b (copy).json", "b"},   // the file manager's copy beside the original
      {"b2.json", "b"},         // a copy renamed to a valid id
      {"B.json", "b"},          // names differ only in case
      {"orphan.json", "gone"},  // an id whose own file does not exist
  };
  // The copies get revision 9 against the original's 7, so a listing that merely kept the newest
  // entry per id would show a copy's name and fail.
  for (const auto& stray : strays)
    test::write_file(boards / stray.file,
                     Json({{"id", stray.id}, {"updatedMs", 9}, {"name", "副本"}}).dump());

  ::testing::internal::CaptureStderr();
  auto answer = bridge.invoke("board_list");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, Json::parse(R"([{"id": "b", "name": "原件", "updated_ms": 7}])"));
  for (const auto& stray : strays) {
    SCOPED_TRACE(stray.file);
    // dump() adds the JSON quotes, so the log must hold the quoted file name; a bare "b2.json"
    // would not match.
    EXPECT_NE(log.find(Json(stray.file).dump()), std::string::npos) << log;
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::ssize(strays)) << log;

  // The one row acts on the original; the copies stay as they are.
  ASSERT_TRUE(bridge.invoke("board_delete", {{"id", "b"}}).ok);
  EXPECT_FALSE(fs::exists(board_file("b")));
  for (const auto& stray : strays)
    EXPECT_TRUE(fs::exists(boards / stray.file)) << stray.file;
  // With b.json gone, the copies that still claim id "b" must not take its place in the list.
  EXPECT_EQ(bridge.invoke("board_list").value, Json::array());
}

// Boards with the same revision must come out as the directory iterator yields them, which need
// not be name order, so the sort has to be stable. Thirty entries matter: libstdc++'s std::sort
// handles up to 16 by plain insertion, which would keep equal entries in order by itself.
TEST_F(BoardList, EqualRevisionsKeepTheFolderOrder) {
  start();
  for (int i = 0; i < 30; ++i)
    put_board("e" + std::to_string(i), {{"id", "e" + std::to_string(i)}, {"updatedMs", 4}});
  Json folder_order = Json::array();
  for (const auto& entry : fs::directory_iterator(boards))
    folder_order.push_back(entry.path().stem().string());
  auto answer = bridge.invoke("board_list");
  ASSERT_TRUE(answer.ok);
  Json listed = Json::array();
  for (const auto& e : answer.value)
    listed.push_back(e["id"]);
  EXPECT_EQ(listed, folder_order);
}

TEST_F(BoardList, ListsNothingWithoutAFolder) {
  start();
  // Removed after start(), so the command itself meets the missing folder; the answer is an empty
  // array, not an error.
  fs::remove_all(boards);
  EXPECT_EQ(bridge.invoke("board_list").value, Json::array());
}

using CurrentBoard = BoardsTest;

// Surrounding blanks and line ends are trimmed, so "  gone\r\n" reads as "gone". Text that is no
// valid id, including a quoted "b1", gives null with a successful answer, as does a missing file.
TEST_F(CurrentBoard, ReadBackRules) {
  start();
  const struct {
    const char* text;  // nullptr: no file
    Json expected;
  } cases[] = {
      {nullptr, nullptr},   {"b1\n", "b1"},   {"  gone\r\n", "gone"},  // the board's file is not checked
      {"desktop", nullptr}, {"a b", nullptr}, {"a!", nullptr},        {"", nullptr}, {"\"b1\"", nullptr},
  };
  for (const auto& c : cases) {
    // Clears the previous case's file, without which the nullptr case would read old text.
    fs::remove(boards / "current");
    if (c.text) test::write_file(boards / "current", c.text);
    auto answer = bridge.invoke("board_current");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, c.expected) << (c.text ? c.text : "(none)");
  }
}

TEST_F(CurrentBoard, SetAndClear) {
  start();
  put_board("b1", {{"id", "b1"}});
  ASSERT_TRUE(bridge.invoke("board_set_current", {{"id", "b1"}}).ok);
  EXPECT_EQ(test::read_file(boards / "current"), "b1");
  EXPECT_FALSE(fs::exists(boards / "current.json.tmp"));
  EXPECT_EQ(bridge.invoke("board_current").value, "b1");

  EXPECT_EQ(bridge.invoke("board_set_current", {{"id", "desktop"}}).error(), "桌面画板不是当前画板");
  EXPECT_EQ(bridge.invoke("board_set_current", {{"id", "nofile"}}).error(), "画板不存在");
  EXPECT_EQ(bridge.invoke("board_set_current", {{"id", "../b1"}}).error(), "非法画板 id: ../b1");
  // None of the three refusals may have touched the stored id.
  EXPECT_EQ(test::read_file(boards / "current"), "b1");

  // The write goes through current.json.tmp.
  fs::create_directories(boards / "current.json.tmp" / "x");
  put_board("b2", {{"id", "b2"}});
  EXPECT_EQ(bridge.invoke("board_set_current", {{"id", "b2"}}).error(), core::os_error_text(EISDIR));
  EXPECT_EQ(test::read_file(boards / "current"), "b1");

  ASSERT_TRUE(bridge.invoke("board_set_current", {{"id", nullptr}}).ok);
  EXPECT_FALSE(fs::exists(boards / "current"));
  ASSERT_TRUE(bridge.invoke("board_set_current").ok);  // nothing to clear is no error
  settle();
  auto events = changes();
  // One event for setting b1 and one for each of the two clears, even the one with nothing to
  // clear; the three refusals and the failed write add none.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].payload, Json::parse(R"({"id": "b1", "reason": "current", "rev": 0, "domains": []})"));
  EXPECT_EQ(events[1].payload, Json::parse(R"({"id": "", "reason": "current", "rev": 0, "domains": []})"));
  // Comparing the raw text also pins the frame's spacing and key order, which the parsed payloads
  // above do not show.
  EXPECT_NE(
      std::find(raw_frames.begin(), raw_frames.end(),
                R"({"event":"board://changed","payload":{"id":"","reason":"current","rev":0,"domains":[]}})"),
      raw_frames.end());
}

using BoardDelete = BoardsTest;

// Windows are matched by the label "board-" plus the id, so deleting b1 closes board-b1 and leaves
// board-b2 open.
TEST_F(BoardDelete, RemovesClearsClosesAndAnnounces) {
  start();
  put_board("b1", {{"id", "b1"}});
  put_board("b2", {{"id", "b2"}});
  test::write_file(boards / "current", "b1");
  bridge.app().windows().create({.label = "board-b1"});
  bridge.app().windows().create({.label = "board-b2"});

  ASSERT_TRUE(bridge.invoke("board_delete", {{"id", "b1"}}).ok);
  settle();
  EXPECT_FALSE(fs::exists(board_file("b1")));
  EXPECT_FALSE(fs::exists(boards / "current"));
  EXPECT_EQ(bridge.app().windows().get("board-b1"), nullptr);
  EXPECT_NE(bridge.app().windows().get("board-b2"), nullptr);

  // A board whose file is already gone is still cleared from current, closed and announced.
  test::write_file(boards / "current", "gone");
  bridge.app().windows().create({.label = "board-gone"});
  ASSERT_TRUE(bridge.invoke("board_delete", {{"id", "gone"}}).ok);
  settle();
  EXPECT_FALSE(fs::exists(boards / "current"));
  EXPECT_EQ(bridge.app().windows().get("board-gone"), nullptr);

  // Another current board stays current.
  test::write_file(boards / "current", "b2");
  put_board("b3", {{"id", "b3"}});
  ASSERT_TRUE(bridge.invoke("board_delete", {{"id", "b3"}}).ok);
  EXPECT_EQ(test::read_file(boards / "current"), "b2");

  put_board("desktop", {{"id", "desktop"}});
  EXPECT_EQ(bridge.invoke("board_delete", {{"id", "desktop"}}).error(), "桌面画板不能删除");
  EXPECT_EQ(bridge.invoke("board_delete", {{"id", "a/b"}}).error(), "非法画板 id: a/b");
  EXPECT_TRUE(fs::exists(board_file("desktop")));
  // A directory under the board's file name makes the removal fail with EISDIR, the error Linux
  // gives for unlinking a directory; unlike an absent file, this is reported.
  fs::create_directories(board_file("full") / "x");
  EXPECT_EQ(bridge.invoke("board_delete", {{"id", "full"}}).error(), core::os_error_text(EISDIR));

  settle();
  auto events = changes();
  // Only b1, gone and b3 were deleted successfully; the two refused ids and the failed removal of
  // "full" must not be announced.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].payload, Json::parse(R"({"id": "b1", "reason": "deleted", "rev": 0, "domains": []})"));
  EXPECT_EQ(events[1].payload["id"], "gone");
  EXPECT_EQ(events[2].payload["id"], "b3");
}

}  // namespace
}  // namespace kelo::boards::testing
