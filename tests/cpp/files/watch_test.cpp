#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files/watch.hpp"
#include "framework/app.hpp"
#include "support/test_bridge.hpp"

namespace kelo::files {
namespace {

using core::Json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string scratch(const std::string& name) {
  const std::string p = std::string(std::getenv("KELO_TEST_ROOT")) + "/" + name;
  std::filesystem::create_directories(p);
  return p;
}

void touch(const std::string& p) {
  std::ofstream(p, std::ios::app) << "x";
}

std::vector<test::Event> changes(test::TestBridge& bridge) {
  std::vector<test::Event> out;
  for (auto& e : bridge.events())
    if (e.name == "fs://changed") out.push_back(e);
  return out;
}

// A bridge with the setup step's watcher; the watcher is dropped before the application goes, because its
// thread reaches the application's windows.
class Watching : public ::testing::Test {
 protected:
  void SetUp() override { start_watching(bridge.app()); }
  void TearDown() override {
    if (auto* state = bridge.app().try_state<WatchState>()) {
      std::lock_guard lock(state->watcher_mutex);
      state->watcher.reset();
    }
    bridge.pump_for(50ms);
  }
  test::TestBridge bridge;
};

TEST(OnWatchEvent, ForwardsOncePer350msWithoutTrailingEvent) {
  test::TestBridge bridge;
  auto [sender, receiver] = make_change_channel();
  const auto change = [](std::string p) { return platform::FolderWatchResult(platform::FolderChange{{p}}); };
  const Clock::time_point t0{};  // the clock's zero: no "60 s before" arithmetic can underflow here

  // Without WatchState nothing is forwarded.
  on_watch_event(bridge.app(), *sender, change("/w/a"), t0);
  auto state = std::make_shared<WatchState>();
  state->path = "/w";
  bridge.app().manage(state);

  struct Step {
    Clock::duration at;
    platform::FolderWatchResult result;
    std::optional<std::string> forwarded;
  };
  const Step steps[] = {
      {0ms, change("/w/a"), "/w/a"},  // the first change ever passes
      {100ms, change("/w/b"), std::nullopt},
      {349ms, change("/w/c"), std::nullopt},
      {350ms, platform::FolderWatchResult(platform::FolderChange{}), "/w"},  // no path: the watched folder
      {400ms, std::unexpected(std::string("watch error")), std::nullopt},
      {800ms, change(std::string("/w/bad\xff")), "/w/bad\xEF\xBF\xBD"},
  };
  for (const auto& step : steps) {
    on_watch_event(bridge.app(), *sender, step.result, t0 + step.at);
    if (step.forwarded) {
      EXPECT_EQ(receiver->receive(), step.forwarded) << step.at.count();
    }
  }
  // A forwarded text that finds the channel's one place taken is dropped (and the gate still moved on).
  on_watch_event(bridge.app(), *sender, change("/w/x"), t0 + 2s);
  on_watch_event(bridge.app(), *sender, change("/w/y"), t0 + 3s);
  EXPECT_EQ(receiver->receive(), "/w/x");
  EXPECT_EQ(state->last_forward, t0 + 3s);
}

TEST(ForwardChanges, EmitsUntilTheSenderIsGone) {
  test::TestBridge bridge;
  auto [sender, receiver] = make_change_channel();
  ASSERT_TRUE(sender->try_send("/a"));
  EXPECT_FALSE(sender->try_send("/b"));  // room for one
  sender.reset();
  forward_changes(bridge.app(), *receiver);  // returns: the channel is closed once drained
  bridge.pump_for(20ms);
  auto events = bridge.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "fs://changed");
  EXPECT_EQ(events[0].payload, "/a");
}

TEST(WatchDir, WithoutWatcherState) {
  test::TestBridge bridge;
  auto answer = bridge.invoke("watch_dir", {{"path", "/tmp"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(), "监视器未初始化");
  EXPECT_TRUE(bridge.invoke("unwatch_dir").ok);
  EXPECT_EQ(bridge.invoke("watch_dir", Json::object()).error(),
            "invalid args `path` for command `watch_dir`: command watch_dir missing required key path");
}

TEST_F(Watching, TwoChangesCloseTogetherGiveOneEventAndALaterOneAnother) {
  const std::string dir = scratch("burst");
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", dir}}).ok);
  touch(dir + "/first");
  std::this_thread::sleep_for(100ms);
  touch(dir + "/second");
  ASSERT_TRUE(bridge.pump_until([&] { return !changes(bridge).empty(); }, 2s));
  bridge.pump_for(150ms);
  auto got = changes(bridge);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, dir + "/first");

  std::this_thread::sleep_for(400ms);
  touch(dir + "/third");
  ASSERT_TRUE(bridge.pump_until([&] { return changes(bridge).size() == 2; }, 2s));
  EXPECT_EQ(changes(bridge)[1].payload, dir + "/third");
}

TEST_F(Watching, RewatchingReplacesThePathAndDropsTheOldWatchesEnd) {
  const std::string a = scratch("watch-a");
  const std::string b = scratch("watch-b");
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", a}}).ok);
  // Watching the same folder again removes and adds the watch; the removal's IN_IGNORED is no change.
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", a}}).ok);
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", b}}).ok);
  EXPECT_EQ(bridge.app().state<WatchState>().path, b);
  bridge.pump_for(400ms);
  EXPECT_TRUE(changes(bridge).empty());

  touch(a + "/ignored");
  bridge.pump_for(400ms);
  EXPECT_TRUE(changes(bridge).empty());
  touch(b + "/seen");
  ASSERT_TRUE(bridge.pump_until([&] { return !changes(bridge).empty(); }, 2s));
  EXPECT_EQ(changes(bridge)[0].payload, b + "/seen");
}

TEST_F(Watching, MissingPathIsStoredAndUnwatchClears) {
  const std::string missing = scratch("gone") + "/nothing";
  auto answer = bridge.invoke("watch_dir", {{"path", missing}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(), "Input watch path is neither a file nor a directory.");
  EXPECT_EQ(bridge.app().state<WatchState>().path, missing);
  EXPECT_TRUE(bridge.invoke("unwatch_dir").ok);
  EXPECT_EQ(bridge.app().state<WatchState>().path, "");
  EXPECT_TRUE(bridge.invoke("unwatch_dir").ok);  // nothing watched

  // A FIFO is neither a file nor a folder.
  const std::string fifo = scratch("fifo") + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(bridge.invoke("watch_dir", {{"path", fifo}}).error(),
            "Input watch path is neither a file nor a directory.");
}

TEST_F(Watching, UnwatchedFolderSendsNothing) {
  const std::string dir = scratch("quiet");
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", dir}}).ok);
  ASSERT_TRUE(bridge.invoke("unwatch_dir").ok);
  touch(dir + "/after");
  bridge.pump_for(400ms);
  EXPECT_TRUE(changes(bridge).empty());
}

TEST_F(Watching, AWatchedFileAndTheFolderItselfGoing) {
  const std::string dir = scratch("self");
  const std::string file = dir + "/watched.txt";
  touch(file);
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", file}}).ok);
  touch(file);
  ASSERT_TRUE(bridge.pump_until([&] { return !changes(bridge).empty(); }, 2s));
  EXPECT_EQ(changes(bridge)[0].payload, file);

  const std::string gone = scratch("self-gone");
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", gone}}).ok);
  std::this_thread::sleep_for(400ms);
  std::filesystem::remove(gone);
  ASSERT_TRUE(bridge.pump_until([&] { return changes(bridge).size() == 2; }, 2s));
  EXPECT_EQ(changes(bridge)[1].payload, gone);
}

}  // namespace
}  // namespace kelo::files
