// The desktop page sends its layout writes without waiting for each answer: each document ends as the last
// write sent left it, never as an older one.
#include <functional>
#include <string>
#include <vector>

#include "desktop/layout_documents.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

constexpr int kWrites = 200;
constexpr int kLast = kWrites - 1;

using DesktopWriteOrderTest = DesktopTest;

TEST_F(DesktopWriteOrderTest, UnawaitedWritesEndAtTheLastOneSent) {
  const struct {
    const char* command;
    std::function<Json(int)> args_of;
    std::function<Json()> read;  // what the document holds afterwards
    Json expected;
  } cases[] = {
      {"desktop_loose_set",
       [](int i) {
         return Json{{"data", {{"positions", {{"a", {{"x", i}}}}}}}};
       },
       [&] { return bridge.invoke("desktop_loose_get").value["positions"]["a"]["x"]; }, kLast},
      {"desktop_layout_profile_save",
       [](int i) {
         return Json{{"fingerprint", "fp"}, {"rects", {{"t1", {{"x", i}}}}}};
       },
       [&] {
         return bridge.invoke("desktop_layout_profiles_get").value["profiles"]["fp"]["rects"]["t1"]["x"];
       },
       kLast},
      // Flags that change with every write: an older write landing last leaves another pair.
      {"desktop_set_view_flags",
       [](int i) {
         return Json{{"autoArrange", i % 2 == 1}, {"snapToGrid", i % 3 == 0}};
       },
       [&] {
         const Json state = bridge.invoke("desktop_view_state").value;
         return Json{state["auto_arrange"], state["snap_to_grid"]};
       },
       Json{kLast % 2 == 1, kLast % 3 == 0}},
      {"desktop_set_show_icons",
       [](int i) {
         return Json{{"show", i % 2 == 0}};
       },
       [&] { return bridge.invoke("desktop_view_state").value["show_desktop_icons"]; }, kLast % 2 == 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto answers = bridge.invoke_unawaited(c.command, kWrites, c.args_of);
    for (int i = 0; i < kWrites; ++i)
      ASSERT_TRUE(answers[i].ok) << i << ": " << answers[i].error();
    EXPECT_EQ(c.read(), c.expected);
  }
}

// A page that reloads reads, as it starts, the documents its predecessor wrote in its last moment without
// waiting: the read is sent behind those writes and must answer what the last of them left, or the new page
// lays its tiles out from an older profile and saves that one over the move.
TEST_F(DesktopWriteOrderTest, AReadSentBehindUnawaitedWritesAnswersTheLastOfThem) {
  const struct {
    const char* write;
    std::function<Json(int)> args_of;
    const char* read;
    std::function<Json(Json)> pick;  // takes a copy: a missing member reads as null
  } cases[] = {
      {"desktop_layout_profile_save",
       [](int i) {
         return Json{{"fingerprint", "fp"}, {"rects", {{"t1", {{"x", i}}}}}};
       },
       "desktop_layout_profiles_get", [](Json doc) { return doc["profiles"]["fp"]["rects"]["t1"]["x"]; }},
      {"desktop_loose_set",
       [](int i) {
         return Json{{"data", {{"positions", {{"a", {{"x", i}}}}}}}};
       },
       "desktop_loose_get", [](Json doc) { return doc["positions"]["a"]["x"]; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    std::vector<std::uint64_t> writes;
    for (int i = 0; i < kWrites; ++i)
      writes.push_back(bridge.invoke_async(c.write, c.args_of(i)));
    const Answer read = bridge.invoke(c.read);
    ASSERT_TRUE(read.ok) << read.error();
    EXPECT_EQ(c.pick(read.value), kLast);
    ASSERT_TRUE(bridge.pump_until([&] {
      for (const auto id : writes)
        if (!bridge.answer_for(id)) return false;
      return true;
    }));
  }
}

}  // namespace
}  // namespace kelo::desktop::testing
