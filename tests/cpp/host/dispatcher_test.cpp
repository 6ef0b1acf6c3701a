/*
 * Checks how commands are found, run and answered, and how events travel beside the answers. Tests
 * either invoke a registered command by name through a TestBridge or hand run_command a small body
 * defined here, with a Reply that carries a chosen id. The bridge collects answers and events as
 * frames for each window, in arrival order, and the assertions read those frames. Work that leaves
 * the calling thread becomes visible only after the bridge has pumped the loop, so such tests pump
 * until the answer is there before they look at it.
 */
#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "framework/args.hpp"
#include "framework/events.hpp"
#include "framework/runtime.hpp"
#include "host/dispatcher.hpp"
#include "support/test_bridge.hpp"

namespace kelo::host {
namespace {

using core::Json;
using test::TestBridge;

TEST(Dispatcher, NameMatchIsWholeAndCaseSensitive) {
  TestBridge bridge;
  // Each name misses in its own way: wrong case, a trailing space, nothing at all, a mere prefix,
  // a trailing newline. The error repeats the name unchanged, so the blank and the newline show up
  // in it too.
  for (const std::string name :
       {"Double_click_time", "double_click_time ", "", "double_click", "list_dir\n"}) {
    auto answer = bridge.invoke(name);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error(), "Command " + name + " not found");
  }
}

TEST(Dispatcher, DoubleClickTimeIsABareNumber) {
  TestBridge bridge;
  auto answer = bridge.invoke("double_click_time", Json::array({1, 2}));
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_number_unsigned());
  EXPECT_EQ(answer.value.get<std::uint32_t>(), 500u);  // no display in tests
  // A command without arguments ignores any payload, raw bytes included.
  EXPECT_TRUE(bridge.invoke_bytes("double_click_time").ok);
}

TEST(ShowMainWindow, RestoresShowsAndFocuses) {
  TestBridge bridge;
  auto main = bridge.app().windows().get("main");
  // Minimizing first gives the command something to undo; without it the restored state could not
  // be told from the starting one.
  main->minimize();
  auto answer = bridge.invoke("show_main_window", Json::object());
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  auto st = main->state();
  EXPECT_FALSE(st.minimized);
  EXPECT_TRUE(st.visible);
  EXPECT_TRUE(st.focused);
}

TEST(ShowMainWindow, LaunchSwitchesKeepItHidden) {
  // Every switch gets a new bridge, so window state from one round cannot decide the next. The
  // switch stands behind an unrelated argument to show that it need not come first.
  for (const std::string sw : {"--desktop", "--new-tile-at"}) {
    TestBridge bridge;
    bridge.app().args = {"kelo", "--other", sw};
    auto main = bridge.app().windows().get("main");
    main->minimize();
    EXPECT_TRUE(bridge.invoke("show_main_window").ok);
    EXPECT_TRUE(main->state().minimized) << sw;
    EXPECT_FALSE(main->state().visible) << sw;
  }
  // With no window labelled main there is nothing to show, and the command still succeeds.
  TestBridge no_main({"board-x"});
  EXPECT_TRUE(no_main.invoke("show_main_window", Json::object(), "board-x").ok);
}

// Commands of every class, defined here to test the dispatcher's share without a subsystem behind it.
fw::CommandResult echo_body(fw::Invocation& inv) {
  // req() does not return early on a bad argument; it marks args as failed. The check must
  // therefore come before n is used, and failure() supplies the error text that the caller sees.
  fw::Args args(inv);
  auto n = args.req<std::int32_t>("n");
  if (!args) return args.failure();
  return core::OrderedJson{{"n", n}, {"ui", fw::on_ui_thread()}};
}

fw::CommandResult throwing_body(fw::Invocation&) {
  throw std::runtime_error("boom");
}

// Emits from inside the body, before the answer exists, so the frame order shows whether events
// can be overtaken by the answer.
fw::CommandResult emit_then_answer(fw::Invocation& inv) {
  fw::emit(*inv.app, "test://first", core::OrderedJson{{"seq", 1}});
  return "answer";
}

TEST(Dispatcher, EveryClassAnswersOnceInItsPlace) {
  TestBridge bridge;
  const fw::CommandClass classes[] = {fw::CommandClass::Inline, fw::CommandClass::Sync,
                                      fw::CommandClass::Async, fw::CommandClass::AsyncPool,
                                      fw::CommandClass::AsyncUi};
  for (auto cls : classes) {
    // All rounds share one bridge and the id 99, so old frames must go first or the count of one
    // at the end would include earlier classes.
    bridge.clear_frames();
    fw::Command command{"echo", cls, echo_body};
    fw::Invocation inv;
    inv.app = &bridge.app();
    inv.command = "echo";
    inv.args = Json{{"n", 7}};
    inv.label = "main";
    inv.reply = fw::Reply(&bridge.app(), "main", 99, "echo");
    run_command(command, std::move(inv));
    ASSERT_TRUE(bridge.pump_until([&] { return bridge.answer_for(99).has_value(); }));
    auto answer = *bridge.answer_for(99);
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value["n"], 7);
    // Inline, Sync and AsyncUi run their bodies on the UI thread. Async and AsyncPool run
    // elsewhere, so echo_body reports false for them.
    const bool expect_ui =
        cls == fw::CommandClass::Inline || cls == fw::CommandClass::Sync || cls == fw::CommandClass::AsyncUi;
    EXPECT_EQ(answer.value["ui"].get<bool>(), expect_ui) << static_cast<int>(cls);
    // The first answer has already arrived; the extra 20 ms give a wrongly sent second one time to
    // show up before the frames are counted.
    bridge.pump_for(std::chrono::milliseconds(20));
    EXPECT_EQ(bridge.frames("main").size(), 1u) << "exactly one answer";
  }
}

TEST(Dispatcher, AsyncBindingFailureIsAnsweredFromTheTask) {
  TestBridge bridge;
  fw::Command command{"echo", fw::CommandClass::Async, echo_body};
  fw::Invocation inv;
  inv.app = &bridge.app();
  inv.command = "echo";
  // 2147483648 is one more than the largest 32-bit signed value, 2147483647, so binding n fails
  // rather than wrapping to a negative number.
  inv.args = Json{{"n", 2147483648LL}};
  inv.label = "main";
  inv.reply = fw::Reply(&bridge.app(), "main", 5, "echo");
  run_command(command, std::move(inv));
  // Nothing has been pumped yet. An answer here would mean the arguments were bound on the calling
  // thread instead of in the task.
  EXPECT_FALSE(bridge.answer_for(5).has_value()) << "answered before the loop ran";
  ASSERT_TRUE(bridge.pump_until([&] { return bridge.answer_for(5).has_value(); }));
  EXPECT_EQ(bridge.answer_for(5)->error(),
            "invalid args `n` for command `echo`: invalid value: integer `2147483648`, expected i32");
}

TEST(Dispatcher, ABodyThatThrowsStillAnswers) {
  for (auto cls : {fw::CommandClass::Sync, fw::CommandClass::Async}) {
    TestBridge bridge;
    fw::Invocation inv;
    inv.app = &bridge.app();
    inv.command = "boom";
    inv.label = "main";
    inv.reply = fw::Reply(&bridge.app(), "main", 1, "boom");
    // The exception must not escape run_command or the task. Its what() text becomes the error of
    // the answer, for the direct class and the asynchronous one alike.
    run_command({"boom", cls, throwing_body}, std::move(inv));
    ASSERT_TRUE(bridge.pump_until([&] { return bridge.answer_for(1).has_value(); }));
    EXPECT_EQ(bridge.answer_for(1)->error(), "boom");
  }
}

TEST(Reply, DroppedUnansweredAnswersAFailureAndSecondAnswerIsIgnored) {
  TestBridge bridge;
  { fw::Reply dropped(&bridge.app(), "main", 1, "lost"); }
  // The reply before this one was destroyed at the end of its own scope, which is what sends its
  // failure. This one stays alive and is answered three times, by value 1, by an error and by a
  // copy on another thread.
  fw::Reply twice(&bridge.app(), "main", 2, "twice");
  twice.ok(1);
  twice.err("late");
  std::thread([copy = twice] { copy.ok(3); }).join();
  bridge.pump_for(std::chrono::milliseconds(20));
  // One frame for each id: the failure for 1 and the first answer for 2. Copies share the answered
  // state, so the copy's value 3 is dropped like the late error.
  ASSERT_EQ(bridge.frames("main").size(), 2u);
  EXPECT_FALSE(bridge.answer_for(1)->ok);
  EXPECT_EQ(bridge.answer_for(1)->error(), "command lost ended without an answer");
  EXPECT_EQ(bridge.answer_for(2)->value, 1);
}

TEST(Events, EmittedBeforeTheAnswerArrivesFirst) {
  TestBridge bridge({"main", "board-a"});
  for (auto cls : {fw::CommandClass::Sync, fw::CommandClass::Async, fw::CommandClass::AsyncPool}) {
    bridge.clear_frames();
    fw::Invocation inv;
    inv.app = &bridge.app();
    inv.command = "e";
    inv.label = "main";
    inv.reply = fw::Reply(&bridge.app(), "main", 3, "e");
    run_command({"e", cls, emit_then_answer}, std::move(inv));
    ASSERT_TRUE(bridge.pump_until([&] { return bridge.answer_for(3).has_value(); }));
    const auto& frames = bridge.frames("main");
    // The count is checked before indexing, and it also proves that the event and the answer each
    // arrived once.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]["event"], "test://first");
    EXPECT_EQ(frames[1]["ok"], "answer");
    ASSERT_EQ(bridge.events("board-a").size(), 1u);  // broadcast reaches every window
  }
}

TEST(Events, EmitToReachesOneWindowInOrderFromManyThreads) {
  TestBridge bridge({"main", "desktop"});
  std::vector<std::thread> threads;
  // Four threads send 50 events each, which makes the 200 awaited below. Nothing fixes how the
  // threads interleave; only the order within one thread is checked.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        fw::emit_to(bridge.app(), "desktop", "test://n", core::OrderedJson{{"t", t}, {"i", i}});
    });
  }
  for (auto& th : threads)
    th.join();
  ASSERT_TRUE(bridge.pump_until([&] { return bridge.events("desktop").size() == 200; }));
  EXPECT_TRUE(bridge.events("main").empty());
  // Starting at -1 makes 0 the first sequence number expected from each thread. After i = 0 the
  // entry is 0 and the next must be 1, so a lost, doubled or swapped event fails at once.
  int last[4] = {-1, -1, -1, -1};
  for (const auto& e : bridge.events("desktop")) {
    EXPECT_EQ(e.target, "desktop");
    const int t = e.payload["t"], i = e.payload["i"];
    EXPECT_EQ(i, last[t] + 1) << "per-thread order kept";
    last[t] = i;
  }
}

TEST(Runtime, RunOnUiAndWaitRunsInPlaceOnTheUiThread) {
  bool ran = false;
  // This is already the UI thread. Queuing the work and waiting for it would block here for good,
  // since the thread that has to run it would be the one waiting.
  fw::run_on_ui_and_wait([&] { ran = true; });
  EXPECT_TRUE(ran);
  TestBridge bridge;
  std::atomic<bool> worker_done{false};
  std::atomic<bool> ran_on_ui{false};
  fw::spawn([&] {
    fw::run_on_ui_and_wait([&] { ran_on_ui = fw::on_ui_thread(); });
    // Set only after the wait has returned, so once the pumping loop sees it, ran_on_ui holds its
    // final value. The loop must be pumped meanwhile, or the worker would wait forever.
    worker_done = true;
  });
  ASSERT_TRUE(bridge.pump_until([&] { return worker_done.load(); }));
  EXPECT_TRUE(ran_on_ui);
}

}  // namespace
}  // namespace kelo::host
