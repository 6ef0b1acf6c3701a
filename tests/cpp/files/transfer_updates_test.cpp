// How a job's updates reach the windows: the progress of a big job coalesced (each update carries the whole
// job, so one per file would cost the square of the selection), its changes of status and its end always.
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "files/fs_fixture.hpp"
#include "files/transfer_fixture.hpp"
#include "files/transfer_queue.hpp"
#include "framework/app.hpp"
#include "framework/windows.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TransferBridge;

// A running job's update that tells progress alone. The update that sets the job running is a status change
// (nothing done yet) and may share a turn of the loop with the first progress.
bool progress_only(const Json& frame, std::uint64_t id) {
  if (frame.value("event", "") != "transfer://update") return false;
  const Json& job = frame["payload"];
  return job["id"] == id && job["status"] == "running" && job["message"] == "" &&
         (job["done_files"] != 0 || job["done_bytes"] != 0);
}

std::string status_of(TransferBridge& bridge, std::uint64_t id) {
  auto& queue = bridge.app().state<TransferQueue>();
  std::lock_guard lock(queue.mutex);
  for (const auto& job : queue.jobs)
    if (job.id == id) return job.status;
  return "";
}

TEST(TransferUpdates, ABigJobSendsFewUpdatesInOrderAndEndsComplete) {
  ScratchDir s;
  // Small files given one by one around a large one that takes a while: the progress told while it copies
  // is the state after the few files before it (those after it are told once it is complete).
  constexpr int kSmall = 3000;
  constexpr int kBeforeLarge = 100;
  constexpr off_t kLarge = off_t{1} << 30;
  std::vector<std::string> sources;
  std::vector<std::uint64_t> sizes;
  for (int i = 0; i < kSmall; ++i) {
    if (i == kBeforeLarge) {
      sources.push_back(s / "large.bin");
      const int fd = ::open(sources.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, kLarge), 0);
      ::close(fd);
      sizes.push_back(kLarge);
    }
    sources.push_back(
        s.file("src/f" + std::to_string(i) + ".txt", std::string(static_cast<std::size_t>(i % 97), 'x')));
    sizes.push_back(static_cast<std::uint64_t>(i % 97));
  }
  std::vector<std::uint64_t> prefix_bytes{0};
  for (const auto size : sizes)
    prefix_bytes.push_back(prefix_bytes.back() + size);

  // A second window whose frames are kept as the flushes deliver them, one group per turn of the loop;
  // declared first, since the bridge still flushes while it stops.
  std::vector<std::vector<Json>> turns;
  TransferBridge bridge;
  bridge.app()
      .windows()
      .create({.label = "other", .url = "index.html", .title = "Kelo"})
      ->set_frame_sink([&](std::vector<fw::OutboxFrame>& frames) {
        turns.emplace_back();
        for (const auto& frame : frames)
          turns.back().push_back(Json::parse(frame.text));
      });
  const auto started = std::chrono::steady_clock::now();
  const auto id = bridge.enqueue({{"sources", sources}, {"destDir", s / "dest"}, {"op", "copy"}});
  // A loop that turns seldom, as a busy page's would: the updates wait in the outbox meanwhile.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // Read from the queue itself: a command would turn the loop.
    if (const std::string status = status_of(bridge, id); status != "queued" && status != "running") break;
    ASSERT_TRUE(std::chrono::steady_clock::now() - started < std::chrono::seconds(60));
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  bridge.pump_for(std::chrono::milliseconds(20));
  const Json job = bridge.job(id);
  ASSERT_EQ(job["status"], "done") << job["message"];

  // The end is complete: every source with its copy, in the sources' order.
  ASSERT_EQ(job["results"].size(), sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    ASSERT_EQ(job["results"][i]["source"], sources[i]);
    ASSERT_EQ(job["results"][i]["dest"], s / "dest/" + sources[i].substr(sources[i].rfind('/') + 1));
  }
  EXPECT_EQ(job["done_files"], sources.size());

  const auto events = bridge.transfer_events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front().name, "transfer://list");
  EXPECT_EQ(events[1].payload["status"], "running");
  EXPECT_EQ(events[events.size() - 2].payload, job);
  EXPECT_EQ(events.back().name, "transfer://list");
  std::size_t progress = 0;
  std::uint64_t told = 0;
  bool told_during_the_large_file = false;
  for (std::size_t i = 2; i + 2 < events.size(); ++i) {
    const Json& update = events[i].payload;
    ASSERT_EQ(events[i].name, "transfer://update") << i;
    ASSERT_EQ(update["status"], "running") << i;
    ASSERT_FALSE(update.contains("results")) << i;
    const auto files = update["done_files"].get<std::uint64_t>();
    ASSERT_GT(files, told) << "progress went back or stood still";
    ASSERT_EQ(update["done_bytes"], prefix_bytes[files]) << "progress out of the sources' order";
    told_during_the_large_file = told_during_the_large_file || files == kBeforeLarge;
    told = files;
    ++progress;
  }
  // At most one every 100 ms, and never more than one in a turn of the loop.
  const auto windows = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
  EXPECT_LE(progress, static_cast<std::size_t>(windows) + 1);
  EXPECT_TRUE(told_during_the_large_file) << progress << " progress updates in " << windows * 100 << " ms";
  for (const auto& turn : turns) {
    std::size_t in_turn = 0;
    for (const auto& frame : turn)
      in_turn += progress_only(frame, id) ? 1 : 0;
    EXPECT_LE(in_turn, 1u);
  }
}

TEST(TransferUpdates, AJobThatEndsWithinOneWindowStillTellsItsEnd) {
  ScratchDir s;
  const std::string a = s.file("a.txt", "a");
  const std::string b = s.file("b.txt", "bb");
  s.file("taken/a.txt", "old");
  struct Case {
    std::string name;
    std::vector<std::string> sources;
    std::string dest;
    std::string conflict;
    std::string status;
    std::size_t results;
  };
  const std::vector<Case> cases = {
      {"two files", {a, b}, s / "two", "rename", "done", 2},
      {"a missing second source", {a, s / "missing"}, s / "failed", "rename", "error", 0},
      {"every source skipped", {a}, s / "taken", "skip", "done", 0},
  };
  TransferBridge bridge;
  for (const auto& c : cases) {
    bridge.clear_frames();
    const auto id = bridge.enqueue(
        {{"sources", c.sources}, {"destDir", c.dest}, {"op", "copy"}, {"conflict", c.conflict}});
    const Json job = bridge.wait_final(id);
    EXPECT_EQ(job["status"], c.status) << c.name;
    EXPECT_EQ(job.value("results", Json::array()).size(), c.results) << c.name;
    // A listener that waits for the end sees it once, complete, after the job's start and before the list.
    std::vector<Json> ends;
    for (const auto& e : bridge.transfer_events())
      if (e.name == "transfer://update" && e.payload["status"] != "running") ends.push_back(e.payload);
    ASSERT_EQ(ends.size(), 1u) << c.name;
    EXPECT_EQ(ends[0], job) << c.name;
    const auto events = bridge.transfer_events();
    EXPECT_EQ(events[1].payload["status"], "running") << c.name;
    EXPECT_EQ(events.back().name, "transfer://list") << c.name;
    EXPECT_EQ(events.back().payload.back(), job) << c.name;
  }
}

}  // namespace
}  // namespace kelo::files
