#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files/change_throttle.hpp"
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

TEST(ChangeThrottle, OneForwardPerGapAndOneTrailingEventForWhatFellInside) {
  const Clock::time_point t0{};
  ChangeThrottle throttle(350ms);
  struct Step {
    Clock::duration at;
    const char* folder;  // nullptr: ask what is due
    const char* path;
    bool forwarded;
    std::vector<std::string> due;
  };
  const Step steps[] = {
      {0ms, "/w", "/w/a", true, {}},  // the first change ever passes
      {100ms, "/w", "/w/b", false, {}},
      {120ms, "/v", "/v/a", true, {}},  // another folder has its own gap
      {349ms, "/w", "/w/c", false, {}},
      {349ms, nullptr, nullptr, false, {}},      // not due before the gap has passed
      {350ms, nullptr, nullptr, false, {"/w"}},  // owed once, however many fell inside, named by the folder
      {351ms, nullptr, nullptr, false, {}},
      {500ms, "/w", "/w/d", false, {}},  // the trailing event counts as a forward
      {600ms, "/w", "/w/d", false, {}},
      {700ms, nullptr, nullptr, false, {"/w/d"}},  // every owed change named one path: the event names it
      {1200ms, "/w", "/w/e", true, {}},
      {1300ms, nullptr, nullptr, false, {}},  // nothing owed
  };
  for (const auto& step : steps) {
    if (step.folder)
      EXPECT_EQ(throttle.offer(step.folder, step.path, t0 + step.at), step.forwarded) << step.at.count();
    else
      EXPECT_EQ(throttle.take_due(t0 + step.at), step.due) << step.at.count();
  }
  EXPECT_FALSE(throttle.next_due());
  EXPECT_FALSE(throttle.offer("/w", "/w/f", t0 + 1400ms));
  EXPECT_EQ(throttle.next_due(), t0 + 1550ms);
  throttle.forget("/w");  // no longer watched: nothing owed
  EXPECT_FALSE(throttle.next_due());
  throttle.owe("/x", "/x/y");  // a forward that could not be sent before any other is due at once
  EXPECT_EQ(throttle.take_due(t0), std::vector<std::string>{"/x/y"});
}

TEST(OnWatchEvent, ForwardsPerWatchedFolderAndOwesWhatItDrops) {
  test::TestBridge bridge;
  auto [sender, receiver] = make_change_channel();
  const auto change = [](std::string p, std::string watched = "/w") {
    return platform::FolderWatchResult(platform::FolderChange{{p}, watched});
  };
  const Clock::time_point t0{};  // the clock's zero: no "60 s before" arithmetic can underflow here

  // Without WatchState nothing is forwarded.
  on_watch_event(bridge.app(), *sender, change("/w/a"), t0);
  auto state = std::make_shared<WatchState>();
  state->folders_of_window["main"] = {"/w", "/v"};
  bridge.app().manage(state);

  struct Step {
    Clock::duration at;
    platform::FolderWatchResult result;
    std::optional<std::string> forwarded;
  };
  const Step steps[] = {
      {0ms, change("/w/a"), "/w/a"},
      {100ms, change("/w/b"), std::nullopt},
      {150ms, change("/v/c", "/v"), "/v/c"},
      {200ms, change("/u/d", "/u"), std::nullopt},  // a folder nobody asks for any more
      {400ms, std::unexpected(std::string("watch error")), std::nullopt},
      {800ms, change(std::string("/w/bad\xff")), "/w/bad\xff"},
  };
  for (const auto& step : steps) {
    on_watch_event(bridge.app(), *sender, step.result, t0 + step.at);
    if (step.forwarded) {
      EXPECT_EQ(receiver->receive(), step.forwarded) << step.at.count();
    }
  }
  // The change at 100 ms was owed until the forward at 800 ms; the one of the unwatched folder never was.
  EXPECT_FALSE(state->throttle.next_due());
  on_watch_event(bridge.app(), *sender, change("/w/e"), t0 + 900ms);
  EXPECT_EQ(state->throttle.next_due(), t0 + 1150ms);
  EXPECT_EQ(state->throttle.take_due(t0 + 2s), std::vector<std::string>{"/w/e"});

  // A change that names nothing (the system lost track) concerns every watched folder, named by itself.
  on_watch_event(bridge.app(), *sender, platform::FolderWatchResult(platform::FolderChange{}), t0 + 5s);
  EXPECT_EQ(receiver->receive(), "/v");
  // The channel has room for one: "/w" found it taken and is owed instead of lost.
  EXPECT_EQ(state->throttle.take_due(t0 + 6s), std::vector<std::string>{"/w"});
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

TEST_F(Watching, ABurstInsideOneGapEndsInOneTrailingEvent) {
  const std::string dir = scratch("burst");
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", dir}}).ok);
  // Five files written back to back: all of them fall inside the gap after the first one's event however
  // slowly a loaded machine runs the loop, so the test never depends on how long a pump takes.
  const auto start = Clock::now();
  for (int i = 0; i < 5; ++i)
    touch(dir + "/f" + std::to_string(i));
  ASSERT_TRUE(bridge.pump_until([&] { return changes(bridge).size() == 2; }, 5s));
  const auto trailing_at = Clock::now() - start;
  bridge.pump_for(600ms);
  auto got = changes(bridge);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payload, dir + "/f0");
  EXPECT_EQ(got[1].payload, dir);  // the trailing event names the folder
  EXPECT_GE(trailing_at,
            340ms);  // never before the gap has passed; how late a busy machine makes it is no fault

  // A change well after the trailing event is forwarded by itself.
  touch(dir + "/later");
  ASSERT_TRUE(bridge.pump_until([&] { return changes(bridge).size() == 3; }, 5s));
  EXPECT_EQ(changes(bridge)[2].payload, dir + "/later");
}

TEST_F(Watching, EveryWindowsFoldersAreWatchedUntilItLetsGoOrGoes) {
  bridge.add_window("board-x");
  const std::string a = scratch("win-a");
  const std::string b = scratch("win-b");
  const std::string c = scratch("win-c");
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", a}, {"paths", {b, "", "relative", a}}}).ok);
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", c}}, "board-x").ok);
  EXPECT_EQ(watched_folders(bridge.app().state<WatchState>()), (std::vector<std::string>{a, b, c}));
  const auto seen = [&](const std::string& path) {
    touch(path);
    return bridge.pump_until(
        [&] { return std::ranges::any_of(changes(bridge), [&](auto& e) { return e.payload == path; }); }, 2s);
  };
  EXPECT_TRUE(seen(a + "/1"));
  EXPECT_TRUE(seen(b + "/1"));
  EXPECT_TRUE(seen(c + "/1"));

  // The main window shows only b now; another window's watch is untouched by it.
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", b}}).ok);
  EXPECT_EQ(watched_folders(bridge.app().state<WatchState>()), (std::vector<std::string>{b, c}));
  ASSERT_TRUE(bridge.invoke("unwatch_dir").ok);
  EXPECT_EQ(watched_folders(bridge.app().state<WatchState>()), std::vector<std::string>{c});
  bridge.app().windows().remove("board-x");
  EXPECT_TRUE(watched_folders(bridge.app().state<WatchState>()).empty());
  bridge.pump_for(400ms);
  const std::size_t before = changes(bridge).size();
  touch(a + "/2");
  touch(c + "/2");
  bridge.pump_for(400ms);
  EXPECT_EQ(changes(bridge).size(), before);
}

TEST_F(Watching, RewatchingReplacesThePathAndDropsTheOldWatchesEnd) {
  const std::string a = scratch("watch-a");
  const std::string b = scratch("watch-b");
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", a}}).ok);
  // Watching the same folder again keeps its watch; the removal of the replaced one (IN_IGNORED) is no
  // change.
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", a}}).ok);
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", b}}).ok);
  EXPECT_EQ(watched_folders(bridge.app().state<WatchState>()), std::vector<std::string>{b});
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
  EXPECT_EQ(answer.error(), "监视的路径既不是文件也不是文件夹");
  EXPECT_EQ(watched_folders(bridge.app().state<WatchState>()), std::vector<std::string>{missing});
  // Asked for again, a folder without a live watch is tried again.
  EXPECT_EQ(bridge.invoke("watch_dir", {{"path", missing}}).error(), "监视的路径既不是文件也不是文件夹");
  EXPECT_TRUE(bridge.invoke("unwatch_dir").ok);
  EXPECT_TRUE(watched_folders(bridge.app().state<WatchState>()).empty());
  EXPECT_TRUE(bridge.invoke("unwatch_dir").ok);  // nothing watched

  // A FIFO is neither a file nor a folder.
  const std::string fifo = scratch("fifo") + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(bridge.invoke("watch_dir", {{"path", fifo}}).error(), "监视的路径既不是文件也不是文件夹");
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

// A watched folder that goes away (removed, or moved elsewhere) and is made again is watched anew: its
// coming back is a change, and so is every change in it after.
TEST_F(Watching, AFolderRemovedOrMovedAwayAndMadeAgainIsFollowedAnew) {
  namespace fs = std::filesystem;
  const struct {
    const char* how;
    std::function<void(const std::string& dir)> take_away;
  } cases[] = {
      {"removed", [](const std::string& dir) { fs::remove_all(dir); }},
      {"moved away", [](const std::string& dir) { fs::rename(dir, dir + "-old"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string parent = scratch(std::string("again-") + (c.how[0] == 'r' ? "rm" : "mv"));
    const std::string live = parent + "/live";
    fs::create_directories(live);
    touch(live + "/before.txt");
    bridge.clear_frames();
    ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", live}}).ok);
    c.take_away(live);
    ASSERT_TRUE(bridge.pump_until([&] { return !changes(bridge).empty(); }, 2s));
    // The page reloads meanwhile, finds nothing, and asks for the folder again; it is not there yet.
    EXPECT_FALSE(bridge.invoke("watch_dir", {{"path", live}}).ok);
    bridge.pump_for(600ms);
    const std::size_t before = changes(bridge).size();
    fs::create_directory(live);
    touch(live + "/again.txt");
    ASSERT_TRUE(bridge.pump_until([&] { return changes(bridge).size() > before; }, 3s))
        << "the folder's coming back was not told";
    EXPECT_TRUE(changes(bridge).back().payload.get<std::string>().starts_with(live));
    // Watched again: a later change in it is told by itself.
    bridge.pump_for(500ms);
    const std::size_t settled = changes(bridge).size();
    touch(live + "/later.txt");
    ASSERT_TRUE(bridge.pump_until([&] { return changes(bridge).size() > settled; }, 2s));
    EXPECT_EQ(changes(bridge).back().payload, live + "/later.txt");
    // What was moved away is not followed.
    if (fs::exists(live + "-old")) {
      bridge.pump_for(500ms);
      const std::size_t quiet = changes(bridge).size();
      touch(live + "-old/elsewhere.txt");
      bridge.pump_for(500ms);
      EXPECT_EQ(changes(bridge).size(), quiet);
    }
    ASSERT_TRUE(bridge.invoke("unwatch_dir").ok);
  }
}

// Gone folders are looked for a few at a time, on a timer that backs off while none is back: one of many that
// comes back is still found within a round of the longest gap, and watched again.
TEST_F(Watching, OneOfManyGoneFoldersComingBackIsWatchedAgain) {
  namespace fs = std::filesystem;
  const std::size_t ticks_a_round = 3;
  const std::size_t count = platform::kMissingLook.per_tick * ticks_a_round;
  const std::string drive = scratch("drive");
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < count; ++i) {
    folders.push_back(drive + "/tile-" + std::to_string(10000 + i));
    fs::create_directory(folders.back());
  }
  Json rest = Json::array();
  for (std::size_t i = 1; i < count; ++i)
    rest.push_back(folders[i]);
  ASSERT_TRUE(bridge.invoke("watch_dir", {{"path", folders[0]}, {"paths", rest}}).ok);
  WatchState& state = bridge.app().state<WatchState>();
  const auto watching = [&](const std::string& folder) {
    std::lock_guard lock(state.watcher_mutex);
    return state.watcher->is_watching(folder);
  };
  ASSERT_TRUE(watching(folders.back()));

  fs::remove_all(drive);
  ASSERT_TRUE(bridge.pump_until([&] { return changes(bridge).size() >= count; }, 20s));
  ASSERT_TRUE(bridge.pump_until([&] { return !watching(folders.back()); }, 5s));
  bridge.clear_frames();

  // The last of them in the looking's order; the folder the drive held is made again with it.
  const std::string back = folders.back();
  fs::create_directories(back);
  const auto told = [&](const std::string& path) {
    return std::ranges::any_of(changes(bridge), [&](auto& e) { return e.payload == path; });
  };
  ASSERT_TRUE(bridge.pump_until([&] { return told(back); },
                                platform::kMissingLook.longest_gap * (ticks_a_round + 1) + 10s))
      << "the folder's coming back was not told";
  EXPECT_TRUE(watching(back));
  EXPECT_FALSE(watching(folders.front()));
  touch(back + "/again.txt");
  ASSERT_TRUE(bridge.pump_until([&] { return told(back + "/again.txt"); }, 5s));
}

}  // namespace
}  // namespace kelo::files
