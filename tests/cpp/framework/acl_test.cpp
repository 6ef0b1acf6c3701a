/*
 * Pins down which window labels count as pages and which framework operations a label may run,
 * then how those operations behave on real windows. The first tests ask the acl functions
 * directly. The later ones build a TestBridge with named windows, send operations through run_op,
 * and compare the reply with the window's state and the events recorded for each label.
 */
#include "framework/acl.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/framework_ops.hpp"
#include "framework/ipc.hpp"
#include "support/test_bridge.hpp"

namespace kelo::fw {
namespace {

TEST(AclTest, PageLabelsFollowTheWindowKindsAndTheBoardIdRule) {
  // The id after "board-" may hold 64 characters: this label passes, and the same label with one
  // more "a", making 65, is refused below.
  const std::string longest = "board-" + std::string(64, 'a');
  for (const std::string& label :
       std::vector<std::string>{"main", "desktop", "board-a", "board-A_b-9", longest})
    EXPECT_TRUE(acl::is_page_label(label)) << label;
  for (const std::string& label :
       std::vector<std::string>{"", "Main", "main2", "board-", "board", "board-a.b", "board-a/b", "board-é",
                                longest + "a", "other"})
    EXPECT_FALSE(acl::is_page_label(label)) << label;
}

TEST(AclTest, GrantsCoverTheWindowPatternsAndTheListedOperationsOnly) {
  for (const auto op : acl::granted_operations()) {
    EXPECT_TRUE(acl::allowed("main", op)) << op;
    EXPECT_TRUE(acl::allowed("board-anything.at all", op)) << op;  // "board-*" matches any run of characters
    EXPECT_FALSE(acl::allowed("other", op)) << op;
  }
  // Even "main", which holds every granted operation, is refused these, so a matching window
  // pattern is not enough without the operation being listed.
  for (const auto op : {"window.show", "window.set_focus", "window.set_position", "window.set_size",
                        "app.exit", "window.destroy", ""})
    EXPECT_FALSE(acl::allowed("main", op)) << op;
}

// Runs one framework operation through the real outbox and answers what the page would receive.
test::Answer run_op(test::TestBridge& bridge, const std::string& label, const std::string& op,
                    core::Json args = core::Json::object()) {
  // The counter outlives the call, so successive operations get different ids; the answer is
  // looked up by id and label together.
  static std::uint64_t next = 1000;
  const std::uint64_t id = next++;
  run_framework_op(bridge.app(), label, op, args, Reply(&bridge.app(), label, id, op));
  return bridge.await_answer(id, label);
}

TEST(FrameworkOpsTest, AWindowWithoutGrantsMayRunNoFrameworkOperation) {
  test::TestBridge bridge({"main", "tool"});
  const auto refused = run_op(bridge, "tool", "window.minimize");
  EXPECT_FALSE(refused.ok);
  // Searching backwards from position 0 makes this a prefix check, leaving the rest of the message
  // free.
  EXPECT_EQ(refused.error().rfind("window.minimize not allowed", 0), 0u) << refused.error();
  EXPECT_FALSE(bridge.app().windows().get("tool")->is_minimized());
  // The program's own commands stay open to it.
  EXPECT_TRUE(bridge.invoke("double_click_time", {}, "tool").ok);
}

TEST(FrameworkOpsTest, ToggleMaximizeFlipsTheStateAndTellsThatPageItsSize) {
  test::TestBridge bridge({"main", "board-x"});
  EXPECT_EQ(run_op(bridge, "board-x", "window.is_maximized").value, false);
  EXPECT_TRUE(run_op(bridge, "board-x", "window.toggle_maximize").ok);
  EXPECT_EQ(run_op(bridge, "board-x", "window.is_maximized").value, true);
  // Exactly one event also shows that the two is_maximized queries send none.
  const auto events = bridge.events("board-x");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "window://resized");
  EXPECT_EQ(events[0].target, "board-x");
  EXPECT_TRUE(bridge.events("main").empty());
}

TEST(FrameworkOpsTest, CloseIsOfferedToAListeningPageAndGoesThroughWhenConfirmed) {
  test::TestBridge bridge({"main", "board-c"});
  // Listening has to come before the first close, which then only sends the event and leaves the
  // window standing. The second close carries requestHandled and removes it.
  EXPECT_TRUE(run_op(bridge, "board-c", "event.listen", {{"event", "window://close-requested"}}).ok);
  EXPECT_TRUE(run_op(bridge, "board-c", "window.close").ok);
  ASSERT_NE(bridge.app().windows().get("board-c"), nullptr);
  ASSERT_EQ(bridge.events("board-c").size(), 1u);
  EXPECT_EQ(bridge.events("board-c")[0].name, "window://close-requested");
  EXPECT_TRUE(run_op(bridge, "board-c", "window.close", {{"requestHandled", true}}).ok);
  EXPECT_EQ(bridge.app().windows().get("board-c"), nullptr);
}

}  // namespace
}  // namespace kelo::fw
