/*
 * Checks which processes are reported as holding a path and how they are closed, using real child
 * processes as holders. Each child keeps a file open, has a folder as its working folder or maps a
 * file, and the tests compare the reported pids and names with the children's own. Closing goes
 * through the bridge as the command close_path_lockers, which covers argument checks and the
 * asynchronous answer as well, except where a test supplies its own policy and calls the function
 * directly. Afterwards the signal that ended each child shows how far the close had to go.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/lockers.hpp"
#include "shell/process_holder.hpp"
#include "support/bounded.hpp"
#include "support/test_bridge.hpp"

namespace kelo::shell {
namespace {

namespace fs = std::filesystem;
using core::Json;
using files::close_path_lockers;
using files::CloseLockersResult;
using files::default_locker_policy;
using files::find_path_lockers;
using files::LockerPolicy;
using files::PathLocker;
using Clock = std::chrono::steady_clock;
using test::Hold;
using test::Holder;
using test::make_file;
using test::make_folder;

// Keeps the order of the list, so comparisons with the result also check the sorting.
std::vector<pid_t> pids_of(const std::vector<PathLocker>& lockers) {
  std::vector<pid_t> out;
  for (const auto& l : lockers)
    out.push_back(static_cast<pid_t>(l.pid));
  return out;
}

TEST(FindPathLockers, FindsAndNamesOpenFileWorkingFolderAndMapping) {
  const auto file = make_file("open.txt");
  const auto folder = make_folder("work");
  const auto mapped = make_file("mapped.bin");
  Holder opener(Hold::OpenFile, file);
  Holder dweller(Hold::WorkingFolder, folder);
  Holder mapper(Hold::Mapping, mapped);
  // Our own process holds all three as well and is never listed.
  const int own_file = ::open(file.c_str(), O_RDONLY);
  const int own_folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);

  auto by_open = find_path_lockers({file});
  ASSERT_EQ(pids_of(by_open), std::vector<pid_t>{opener.pid()});
  EXPECT_EQ(by_open[0].name, "sleep");
  ASSERT_TRUE(by_open[0].image_path);
  EXPECT_EQ(fs::path(*by_open[0].image_path).filename(), "sleep");
  // The optional fields are tested for presence before use; a process without a window has no
  // title at all, not an empty one.
  EXPECT_FALSE(by_open[0].window_title);  // no display in tests
  EXPECT_FALSE(by_open[0].critical);
  EXPECT_TRUE(by_open[0].shutdownable);

  auto by_cwd = find_path_lockers({folder});
  ASSERT_EQ(pids_of(by_cwd), std::vector<pid_t>{dweller.pid()});
  EXPECT_EQ(by_cwd[0].name, "sleep");

  auto by_map = find_path_lockers({mapped});
  ASSERT_EQ(pids_of(by_map), std::vector<pid_t>{mapper.pid()});
  EXPECT_EQ(by_map[0].name, "kelo-mapper");  // the process's own name wins over its executable's

  // Several paths, one given twice: each holder once, ascending by pid.
  std::vector<pid_t> expected{opener.pid(), dweller.pid(), mapper.pid()};
  // Sorted here because pids need not rise in the order of creation: the kernel starts again from
  // low numbers when it runs out.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pids_of(find_path_lockers({mapped, file, folder, file})), expected);

  ::close(own_file);
  ::close(own_folder);
}

TEST(FindPathLockers, OwnWebViewHelpersAreNotListed) {
  const auto file = make_file("page.html");
  // Linux cuts process names to 15 characters, so this is how WebKitWebProcess appears.
  Holder helper(Hold::Mapping, file, false, "WebKitWebProces");
  Holder other(Hold::Mapping, file, false, "WebKitLike");  // only the helpers' own names are left out
  auto lockers = find_path_lockers({file});
  EXPECT_EQ(pids_of(lockers), std::vector<pid_t>{other.pid()});
}

TEST(FindPathLockers, DevicesRootAndMissingPathsAreHeldByNobody) {
  const auto file = make_file("held.txt");
  Holder holder(Hold::OpenFile, file);  // also holds /dev/null on its standard input
  // The holder really has this device open, so the empty result shows that devices are left out,
  // not that nobody was found.
  EXPECT_TRUE(find_path_lockers({"/dev/null"}).empty());
  EXPECT_TRUE(find_path_lockers({"/"}).empty());  // every process's root folder
  EXPECT_TRUE(find_path_lockers({file + ".missing"}).empty());
  EXPECT_TRUE(find_path_lockers({}).empty());
  // A path that is left out must not keep the others in the same call from being searched.
  EXPECT_EQ(find_path_lockers({"/dev/null", file}).size(), 1u);
}

TEST(LockerRecords, KeepTheirKeyOrder) {
  // Both records are compared as text, since that shows the key order. The absent window title
  // must be written as null and not left out.
  PathLocker locker{7, "sleep", "进程", std::nullopt, "/usr/bin/sleep", false, true, false};
  CloseLockersResult result{false, 3, {{"/a", {locker}}}};
  EXPECT_EQ(core::OrderedJson(result).dump(),
            R"({"released":false,"targeted":3,"remaining":[{"path":"/a","lockers":[)" +
                core::OrderedJson(locker).dump() + "]}]}");
  EXPECT_EQ(core::OrderedJson(locker).dump(),
            R"({"pid":7,"name":"sleep","app_type":"进程","window_title":null,"image_path":"/usr/bin/sleep",)"
            R"("restartable":false,"shutdownable":true,"critical":false})");
}

TEST(DefaultLockerPolicy, SystemProcessesAndAncestorsAreCritical) {
  const auto policy = default_locker_policy();
  // Builds a record for a process that need not exist, so that name, pid and kernel flag can be
  // tried one at a time.
  auto record = [](pid_t pid, std::string comm, bool kernel = false) {
    platform::ProcessRecord rec;
    rec.pid = pid;
    rec.comm = std::move(comm);
    rec.kernel_thread = kernel;
    return rec;
  };
  EXPECT_TRUE(policy.is_critical(record(1, "init")));
  // The high pid is neither 1 nor expected among this process's ancestors, so the verdict has to
  // come from the kernel flag here and from the name in the next three lines.
  EXPECT_TRUE(policy.is_critical(record(999999, "kworker/0:1", true)));
  EXPECT_TRUE(policy.is_critical(record(999999, "systemd")));
  EXPECT_TRUE(policy.is_critical(record(999999, "dbus-daemon")));
  EXPECT_TRUE(policy.is_critical(record(999999, "dbus-broker")));
  // The parent is read from the running system, because being an ancestor depends on the real
  // process tree and not on a name.
  auto parent = platform::read_process(::getppid());
  ASSERT_TRUE(parent);
  EXPECT_TRUE(policy.is_critical(*parent));

  const auto file = make_file("plain.txt");
  // The counterpart: a child of this process is not critical, so the rule follows the tree upwards
  // only.
  Holder child(Hold::OpenFile, file);
  auto rec = platform::read_process(child.pid());
  ASSERT_TRUE(rec);
  EXPECT_FALSE(policy.is_critical(*rec));
}

TEST(ClosePathLockers, NothingHeldAnswersReleasedAtOnce) {
  test::TestBridge bridge;
  const auto file = make_file("free.txt");
  // An empty list, and a list of a free file, a missing one and a device, must be answered alike.
  for (const Json& paths : {Json::array(), Json::array({file, file + ".missing", "/dev/null"})}) {
    const auto start = Clock::now();
    auto answer = bridge.invoke("close_path_lockers", {{"paths", paths}, {"force", false}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value, Json::parse(R"({"released":true,"targeted":0,"remaining":[]})"));
    // Far below the three seconds of waiting, with room for a slow /proc scan on a busy machine (and, under a
    // sanitizer, for the scan being several times slower).
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000) * test::kSlowdown)
        << "free paths are not waited for";
  }
}

TEST(ClosePathLockers, ArgumentsAreRequired) {
  test::TestBridge bridge;
  // force has no default; leaving it out fails the call, even when there is nothing to close.
  EXPECT_FALSE(bridge.invoke("close_path_lockers", {{"paths", Json::array()}}).ok);
  auto answer = bridge.invoke("close_path_lockers", {{"paths", "a"}, {"force", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error().find("paths"), std::string::npos);
}

TEST(ClosePathLockers, PoliteCloseEndsTheHolders) {
  // The holders must be seen gone within the close's own wait, which a sanitizer's slowdown of the /proc
  // scans does not leave room for.
  if (test::kSlowdown > 1) GTEST_SKIP() << "the close's deadline is checked by the plain build";
  test::TestBridge bridge;
  const auto file = make_file("doc.txt");
  const auto folder = make_folder("busy");
  Holder opener(Hold::OpenFile, file);
  Holder dweller(Hold::WorkingFolder, folder);
  // One holder on each of two paths, hence two targeted.
  auto answer = bridge.invoke("close_path_lockers", {{"paths", {file, folder}}, {"force", false}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, Json::parse(R"({"released":true,"targeted":2,"remaining":[]})"));
  // SIGTERM alone was enough, so the polite close did not go on to SIGKILL.
  EXPECT_EQ(opener.ended_by(), SIGTERM);
  EXPECT_EQ(dweller.ended_by(), SIGTERM);
}

TEST(ClosePathLockers, HolderIgnoringTheRequestKeepsItsFileUntilForced) {
  test::TestBridge bridge;
  const auto file = make_file("stubborn.txt");
  // This child ignores SIGTERM, so a polite close has to run through its whole wait without
  // success.
  Holder stubborn(Hold::OpenFile, file, /*ignore_term=*/true);

  const auto start = Clock::now();
  // Started without waiting, so that the test can make another call in the meantime.
  const auto call = bridge.invoke_async("close_path_lockers", {{"paths", {file}}, {"force", false}});
  // The wait does not hold the UI thread: a later call is answered first.
  EXPECT_TRUE(bridge.invoke("clipboard_get_files").ok);
  // The other command has been answered while this one is still open, which proves that the wait
  // does not block.
  EXPECT_FALSE(bridge.answer_for(call));
  ASSERT_TRUE(bridge.pump_until([&] { return bridge.answer_for(call).has_value(); }));
  // Leaves one millisecond of tolerance below the three seconds that the close waits.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2999));
  auto polite = *bridge.answer_for(call);
  ASSERT_TRUE(polite.ok) << polite.error();
  // A holder that stays is not an error: the call succeeds with released false and lists who is
  // left on which path.
  EXPECT_EQ(polite.value["released"], false);
  EXPECT_EQ(polite.value["targeted"], 1);
  ASSERT_EQ(polite.value["remaining"].size(), 1u);
  EXPECT_EQ(polite.value["remaining"][0]["path"], file);
  ASSERT_EQ(polite.value["remaining"][0]["lockers"].size(), 1u);
  EXPECT_EQ(polite.value["remaining"][0]["lockers"][0]["pid"], stubborn.pid());
  EXPECT_EQ(polite.value["remaining"][0]["lockers"][0]["name"], "sleep");
  EXPECT_TRUE(stubborn.alive());

  // The same child is still holding the file. Forcing goes on to SIGKILL, which a process cannot
  // ignore, so this time the path is released.
  auto forced = bridge.invoke("close_path_lockers", {{"paths", {file}}, {"force", true}});
  ASSERT_TRUE(forced.ok) << forced.error();
  EXPECT_EQ(forced.value, Json::parse(R"({"released":true,"targeted":1,"remaining":[]})"));
  EXPECT_EQ(stubborn.ended_by(), SIGKILL);
}

TEST(ClosePathLockers, CriticalHolderIsListedButNeverSignalled) {
  const auto file = make_file("system.txt");
  const auto other = make_file("other.txt");
  Holder system(Hold::OpenFile, file);
  Holder ordinary(Hold::OpenFile, other);
  const pid_t critical_pid = system.pid();
  // Replaces the default policy and marks one ordinary child as critical, so the protection can be
  // tested without touching a real system process. The pid is captured by value.
  const LockerPolicy policy{
      [critical_pid](const platform::ProcessRecord& rec) { return rec.pid == critical_pid; }};

  auto listed = find_path_lockers({file}, policy);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].critical);
  // The critical mark also turns shutdownable off and changes the type that is shown.
  EXPECT_FALSE(listed[0].shutdownable);
  EXPECT_EQ(listed[0].app_type, "关键系统进程");

  auto result = close_path_lockers({file, other}, /*force=*/true, policy);
  ASSERT_TRUE(result) << result.error();
  // One protected holder is enough to keep the whole result from being released, although the
  // other path is free by now.
  EXPECT_FALSE(result->released);
  // The critical holder is counted as well, although it gets no signal.
  EXPECT_EQ(result->targeted, 2u);
  ASSERT_EQ(result->remaining.size(), 1u);
  EXPECT_EQ(result->remaining[0].path, file);
  ASSERT_EQ(result->remaining[0].lockers.size(), 1u);
  EXPECT_TRUE(result->remaining[0].lockers[0].critical);
  EXPECT_TRUE(system.alive());
  // SIGTERM although force is set: a forced close also asks first, and a child that obeys is never
  // sent SIGKILL.
  EXPECT_EQ(ordinary.ended_by(), SIGTERM);
}

}  // namespace
}  // namespace kelo::shell
