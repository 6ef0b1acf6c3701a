// The shared mechanisms of the runtime under load: many short jobs back to back and from several threads at
// once, the way folder sizes, smart queries and searches call them after every folder load. Under the
// thread sanitizer a helper reading what the caller already cleared, or a job left running after its call
// returned, is reported here.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/runtime.hpp"
#include "framework/work_share.hpp"

namespace kelo::fw {
namespace {

constexpr int kCallers = 6;

// Runs body(caller) on kCallers threads at once and waits for them all.
template <typename Body>
void from_several_threads(Body body) {
  std::vector<std::thread> threads;
  for (int c = 0; c < kCallers; ++c)
    threads.emplace_back([&, c] { body(c); });
  for (auto& t : threads)
    t.join();
}

// Waits until count reaches want, or a generous bound has passed (a lost task then fails the check).
void wait_for(std::atomic<std::size_t>& count, std::size_t want) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count.load() < want && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(WorkerStress, ShareWorkCallsBackToBackTakeEveryItemOnceAndLeaveNoHelperRunning) {
  from_several_threads([](int) {
    for (int call = 0; call < 300; ++call) {
      // The job's records live on this stack frame, as the walks' do: no helper may touch them after return.
      std::atomic<int> next{0};
      std::atomic<int> inside{0};
      std::vector<std::atomic<int>> taken(1 + call % 7);
      share_work(spare_workers(), [&] {
        inside.fetch_add(1);
        for (int i; (i = next.fetch_add(1)) < static_cast<int>(taken.size());)
          taken[i].fetch_add(1);
        inside.fetch_sub(1);
      });
      ASSERT_EQ(inside.load(), 0) << "a helper still ran after share_work returned";
      for (const auto& t : taken)
        ASSERT_EQ(t.load(), 1);
    }
  });
}

TEST(WorkerStress, ShareWorkFromPoolWorkersNeverWaitsForHelpersThatCannotStart) {
  // Every worker busy with a caller of its own: helpers queue behind them and find the work done.
  constexpr std::size_t kCalls = 400;
  std::atomic<std::size_t> finished{0};
  std::atomic<std::size_t> items{0};
  for (std::size_t c = 0; c < kCalls; ++c)
    spawn([&] {
      std::atomic<int> left{3};
      share_work(spare_workers(), [&] {
        while (left.fetch_sub(1) > 0)
          items.fetch_add(1);
      });
      finished.fetch_add(1);
    });
  wait_for(finished, kCalls);
  EXPECT_EQ(finished.load(), kCalls);
  EXPECT_EQ(items.load(), kCalls * 3);
}

TEST(WorkerStress, ParallelForVisitsEachIndexOnceForEveryShapeOfWork) {
  struct Case {
    std::size_t count, chunk;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {511, 512}, {512, 512}, {513, 512}, {5000, 64}, {97, 0}};
  from_several_threads([&](int) {
    for (int round = 0; round < 40; ++round)
      for (const auto& c : cases) {
        std::vector<std::atomic<int>> seen(c.count);
        parallel_for(c.count, c.chunk, [&](std::size_t i) { seen[i].fetch_add(1); });
        for (std::size_t i = 0; i < c.count; ++i)
          ASSERT_EQ(seen[i].load(), 1) << "count " << c.count << " chunk " << c.chunk << " index " << i;
      }
  });
}

TEST(WorkerStress, PoolsRunEveryTaskOnceAndSurviveTasksThatThrow) {
  constexpr std::size_t kPerCaller = 2000;
  std::atomic<std::size_t> ran{0};
  std::atomic<std::size_t> ran_blocking{0};
  from_several_threads([&](int c) {
    for (std::size_t i = 0; i < kPerCaller; ++i) {
      if (i % 97 == 0) {
        spawn([] { throw std::runtime_error("a failing task"); });
        spawn_blocking([] { throw 7; });
      }
      spawn([&] { ran.fetch_add(1); });
      if (i % 4 == static_cast<std::size_t>(c) % 4) spawn_blocking([&] { ran_blocking.fetch_add(1); });
    }
  });
  wait_for(ran, kCallers * kPerCaller);
  wait_for(ran_blocking, kCallers * kPerCaller / 4);
  EXPECT_EQ(ran.load(), kCallers * kPerCaller);
  EXPECT_EQ(ran_blocking.load(), kCallers * kPerCaller / 4);
}

TEST(WorkerStress, ASequenceRunsItsTasksOneAtATimeInOrderBesideOtherSequences) {
  constexpr std::size_t kTasks = 1500;
  struct Line {
    std::string name;
    std::mutex mutex;
    std::vector<std::size_t> order;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
  };
  std::vector<Line> lines(4);
  for (std::size_t l = 0; l < lines.size(); ++l)
    lines[l].name = "stress-line-" + std::to_string(l);
  std::atomic<std::size_t> done{0};
  // One thread spawns into each line, so that a line's order is the order of its spawns.
  std::vector<std::thread> spawners;
  for (auto& line : lines)
    spawners.emplace_back([&] {
      for (std::size_t i = 0; i < kTasks; ++i)
        spawn_in_sequence(line.name, [&line, &done, i] {
          if (line.inside.fetch_add(1) != 0) line.overlaps.fetch_add(1);
          {
            std::lock_guard lock(line.mutex);
            line.order.push_back(i);
          }
          line.inside.fetch_sub(1);
          if (i % 300 == 0) throw std::runtime_error("a failing task keeps its line going");
          done.fetch_add(1);
        });
    });
  for (auto& t : spawners)
    t.join();
  // The tasks that threw never counted themselves done.
  const std::size_t thrown = (kTasks + 299) / 300;
  wait_for(done, lines.size() * (kTasks - thrown));
  for (auto& line : lines) {
    std::lock_guard lock(line.mutex);
    std::vector<std::size_t> want(kTasks);
    std::iota(want.begin(), want.end(), 0);
    EXPECT_EQ(line.order, want) << line.name;
    EXPECT_EQ(line.overlaps.load(), 0) << line.name;
  }
}

}  // namespace
}  // namespace kelo::fw
