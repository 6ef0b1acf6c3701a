#include "framework/page_channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/windows.hpp"
#include "support/test_bridge.hpp"

namespace kelo::fw {
namespace {

// A page that keeps sending calls while none of their answers has gone: the channel takes only so many, and
// the rest, in order, as answers leave for the page.
TEST(PageChannelTest, CallsBeyondTheLimitWaitTheirTurnInOrder) {
  test::TestBridge bridge;
  bridge.add_window("board-p");
  std::vector<std::string> taken;  // the calls' commands, in the order the channel took them
  std::vector<Reply> replies;
  bool held = false;
  PageChannel channel(
      bridge.app(), "board-p",
      [&](Invocation inv) {
        taken.push_back(inv.args.at("n").dump());
        replies.push_back(take_reply(inv));
      },
      [](std::string) {});
  channel.set_hold([&] { return held; });
  // Answers go to the page as the window's outbox hands them on.
  std::vector<std::string> delivered;
  bridge.app().windows().get("board-p")->set_frame_sink([&](std::vector<OutboxFrame>& frames) {
    for (auto& frame : frames)
      if (channel.admits(frame)) delivered.push_back(frame.text);
  });

  const std::size_t sent = kMaxCallsInFlight + 40;
  for (std::size_t n = 0; n < sent; ++n)
    channel.on_text(R"({"id":)" + std::to_string(n + 1) + R"(,"cmd":"c","args":{"n":)" + std::to_string(n) +
                    "}}");
  bridge.pump_for(std::chrono::milliseconds(20));
  ASSERT_EQ(taken.size(), kMaxCallsInFlight);
  EXPECT_GT(channel.waiting_bytes(), 0u);

  // Ten answers leave: ten more calls are taken, the next ones in the order sent.
  for (std::size_t i = 0; i < 10; ++i)
    replies[i].ok(nullptr);
  ASSERT_TRUE(bridge.pump_until([&] { return taken.size() == kMaxCallsInFlight + 10; }));
  EXPECT_EQ(taken.back(), std::to_string(kMaxCallsInFlight + 9));

  // While the transport holds the page, answers that leave take no further call; once it lets go, the rest
  // go.
  held = true;
  for (std::size_t i = 10; i < 50; ++i)
    replies[i].ok(nullptr);
  ASSERT_TRUE(bridge.pump_until([&] { return delivered.size() == 50; }));
  EXPECT_EQ(taken.size(), kMaxCallsInFlight + 10);
  held = false;
  channel.resume_soon();
  ASSERT_TRUE(bridge.pump_until([&] { return taken.size() == sent; }));
  for (std::size_t n = 0; n < sent; ++n)
    EXPECT_EQ(taken[n], std::to_string(n));
  EXPECT_EQ(channel.waiting_bytes(), 0u);

  // A page that goes away takes its waiting frames with it.
  for (std::size_t n = 0; n < kMaxCallsInFlight + 5; ++n)
    channel.on_text(R"({"id":1,"cmd":"c","args":{"n":0}})");
  channel.forget_calls();
  EXPECT_EQ(channel.waiting_bytes(), 0u);
  bridge.app().windows().get("board-p")->set_frame_sink({});
  replies.clear();
  bridge.pump_for(std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace kelo::fw
