/*
 * Drives transfer jobs through the bridge's commands and checks the job records, the events sent
 * and the files on disk. Where timing matters, a test pumps the bridge until a job has made
 * progress and then cancels it. Other tests call enqueue_transfer with a start function of their
 * own, which leaves the job queued, runs it at once or throws, and then call transfer_worker by
 * hand. Events gather in the bridge, so a test that counts them for one step clears the frames
 * first.
 */
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files/fs_fixture.hpp"
#include "files/transfer_fixture.hpp"
#include "files/transfer_queue.hpp"
#include "framework/app.hpp"
#include "support/bounded.hpp"

namespace kelo::files {
namespace {

using core::Json;
using test::ScratchDir;
using test::TransferBridge;

TEST(TransferQueue, CopyOfTwoFilesFromQueuedToDoneWithItsEvents) {
  TransferBridge bridge;
  ScratchDir s;
  const std::string a = s.file("src/a.txt", std::string(100, 'a'));
  const std::string b = s.file("src/b.bin", std::string(23, 'b'));
  // Set by chmod, which the umask does not touch, so the mode compared below is exactly 0640.
  ASSERT_EQ(::chmod(b.c_str(), 0640), 0);
  const std::string dest = s / "new/deeper";  // created with its missing parents

  const auto id = bridge.enqueue({{"sources", {a, b}}, {"destDir", dest}, {"op", "copy"}});
  EXPECT_EQ(id, 1u);
  const Json job = bridge.wait_final(id);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["conflict"], "rename");  // absent means rename
  // 100 bytes of a.txt and 23 of b.bin.
  EXPECT_EQ(job["total_bytes"], 123);
  EXPECT_EQ(job["done_bytes"], 123);
  EXPECT_EQ(job["total_files"], 2);
  EXPECT_EQ(job["done_files"], 2);
  EXPECT_EQ(job["message"], "");
  EXPECT_EQ(job["results"],
            Json::parse(R"([{"source":")" + a + R"(","dest":")" + dest + R"(/a.txt","action":"copied"},
                                             {"source":")" +
                        b + R"(","dest":")" + dest + R"(/b.bin","action":"copied"}])"));
  EXPECT_EQ(test::read_text(dest + "/a.txt"), std::string(100, 'a'));
  struct stat from {
  }, to{};
  ASSERT_EQ(::stat(b.c_str(), &from), 0);
  ASSERT_EQ(::stat((dest + "/b.bin").c_str(), &to), 0);
  // The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
  // bits.
  EXPECT_EQ(to.st_mode & 07777, 0640u);
  EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec);

  // Progress goes out coalesced: none, one or both of the files may be told before the end.
  const auto events = bridge.transfer_events();
  // The fixed events are the queued list, the first running update, the final update and the final
  // list. Up to two progress updates between them make six.
  ASSERT_GE(events.size(), 4u);
  ASSERT_LE(events.size(), 6u);
  const auto n = events.size();
  EXPECT_EQ(events[0].name, "transfer://list");
  EXPECT_EQ(events[0].payload[0]["status"], "queued");
  EXPECT_EQ(events[1].name, "transfer://update");
  EXPECT_EQ(events[1].payload["status"], "running");
  std::uint64_t told = 0;
  // Visits just the progress updates: with n = 4 the body does not run, with n = 6 it sees events
  // 2 and 3.
  for (std::size_t i = 2; i + 2 < n; ++i) {
    EXPECT_EQ(events[i].name, "transfer://update") << i;
    EXPECT_EQ(events[i].payload["status"], "running") << i;
    EXPECT_FALSE(events[i].payload.contains("results")) << i;
    const auto files = events[i].payload["done_files"].get<std::uint64_t>();
    // Starting from 0, this demands that a progress update reports at least one finished file and
    // more than the update before it, so a repeated one fails.
    EXPECT_GT(files, told) << i;
    // Sources are copied in the order given, so one finished file means the 100 bytes of a.txt,
    // and two mean 123.
    EXPECT_EQ(events[i].payload["done_bytes"], files == 1 ? 100 : 123) << i;
    told = files;
  }
  EXPECT_EQ(events[n - 2].name, "transfer://update");
  EXPECT_EQ(events[n - 2].payload, job);
  EXPECT_EQ(events[n - 1].name, "transfer://list");
  EXPECT_EQ(events[n - 1].payload[0], job);

  // Ids go on after a dismiss; an empty job runs to "done" without a results key.
  ASSERT_TRUE(bridge.invoke("transfer_dismiss", {{"id", id}}).ok);
  const auto empty = bridge.enqueue({{"sources", Json::array()}, {"destDir", dest}, {"op", "copy"}});
  EXPECT_EQ(empty, 2u);
  const Json done = bridge.wait_final(empty);
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["total_files"], 0);
  EXPECT_FALSE(done.contains("results"));
}

TEST(TransferQueue, RecordKeysInOrder) {
  // The job is filled by position, so a reordered field in TransferJob shows up here. The
  // different numbers 1 to 4 make swapped counters visible in the text.
  TransferJob job{7, "move", {"/a"}, "/d", "skip", 1, 2, 3, 4, "done", "m", {{"/a", "/d/a", "moved"}}};
  EXPECT_EQ(write_transfer_job(job).dump(),
            R"({"id":7,"op":"move","sources":["/a"],"dest_dir":"/d","conflict":"skip","total_bytes":1,)"
            R"("done_bytes":2,"total_files":3,"done_files":4,"status":"done","message":"m",)"
            R"("results":[{"source":"/a","dest":"/d/a","action":"moved"}]})");
  // An empty result list leaves the key out instead of writing an empty array.
  job.results.clear();
  EXPECT_FALSE(write_transfer_job(job).contains("results"));
}

// The lists of the events are written as text of their own: names that need escapes read back as the list
// answer, written by the JSON writer, reads them.
TEST(TransferQueue, EventsCarryNamesThatNeedEscapesAsTheListAnswerDoes) {
  TransferBridge bridge;
  ScratchDir s;
  std::vector<std::string> sources;
  // Each name is also the file's content. The set covers a quote, a backslash, control characters
  // with and without a short escape, and text beyond ASCII.
  for (const std::string name : {"quote\"d", "back\\slash", "tab\there", "ctl\x01\x1f", "nl\nx", "été ✓"})
    sources.push_back(s.file("src/" + name, name));
  const auto id = bridge.enqueue({{"sources", sources}, {"destDir", s / "out"}, {"op", "copy"}});
  const Json job = bridge.wait_final(id);
  ASSERT_EQ(job["status"], "done") << job.dump();
  EXPECT_EQ(job["sources"], Json(sources));
  ASSERT_EQ(job["results"].size(), sources.size());
  // The cut keeps the slash: for a source ending in "/quote\"d" the expected path is "out"
  // followed by that same ending.
  for (std::size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(job["results"][i]["dest"], s / ("out" + sources[i].substr(sources[i].rfind('/')))) << i;
  const auto events = bridge.transfer_events();
  ASSERT_GE(events.size(), 4u);
  // Checks the three places where the sources are sent: the queued list, the first running update
  // and, through the whole job, the two closing events.
  EXPECT_EQ(events[0].payload[0]["sources"], Json(sources));
  EXPECT_EQ(events[1].payload["sources"], Json(sources));
  EXPECT_EQ(events[events.size() - 2].payload, job);
  EXPECT_EQ(events.back().payload[0], job);
}

TEST(TransferQueue, TotalsCountPlainFilesOnly) {
  TransferBridge bridge;
  ScratchDir s;
  s.file("tree/x", "12345");
  s.file("tree/sub/.y", "123");
  s.link("tree/link", s / "tree/x");
  const std::string link = s.link("file-link", s / "tree/x");
  // Links appear both inside a copied folder and as a source themselves, because neither may add
  // to the totals.
  const auto id = bridge.enqueue({{"sources", {s / "tree", link}}, {"destDir", s / "out"}, {"op", "copy"}});
  const Json job = bridge.wait_final(id);
  EXPECT_EQ(job["status"], "done") << job.dump();
  // Five bytes of x and three of .y. The hidden file counts; counting the links too would give 18
  // bytes in four files.
  EXPECT_EQ(job["total_bytes"], 8);
  EXPECT_EQ(job["total_files"], 2);
  // A link is copied as what it leads to.
  EXPECT_EQ(test::read_text(s / "out/file-link"), "12345");
  EXPECT_EQ(test::read_text(s / "out/tree/link"), "12345");
}

TEST(TransferQueue, ErrorsEndTheJobWithTheirText) {
  TransferBridge bridge;
  ScratchDir s;
  const std::string first = s.file("first.txt", "1");
  struct Case {
    std::string name;
    std::vector<std::string> sources;
    std::string dest;
    std::string message;
  };
  s.file("loop/inner/f", "f");
  ASSERT_EQ(::mkfifo((s / "special").c_str(), 0600), 0);
  s.file("blocker", "not a folder");
  // The first case puts a good source before the missing one, to show that the job stops at the
  // failure and keeps what it did. "/" fails because it has no last part to name the copy by.
  const std::vector<Case> cases = {
      {"missing second source", {first, s / "missing"}, s / "out1", "没有那个文件或目录 (os error 2)"},
      {"folder into itself", {s / "loop"}, s / "loop/inner", "无效的参数 (os error 22)"},
      {"special file", {s / "special"}, s / "out3", "不支持的操作 (os error 95)"},
      {"destination not creatable", {first}, s / "blocker/sub", "不是目录 (os error 20)"},
      {"source without a name", {"/"}, s / "out4", "无效的参数 (os error 22)"},
  };
  for (const auto& c : cases) {
    // Without this the events of the earlier cases would still be in the list, and the minimum
    // count below would prove nothing.
    bridge.clear_frames();
    const auto id = bridge.enqueue({{"sources", c.sources}, {"destDir", c.dest}, {"op", "copy"}});
    const Json job = bridge.wait_final(id);
    EXPECT_EQ(job["status"], "error") << c.name;
    EXPECT_EQ(job["message"], c.message) << c.name;
    // Holds for the first case too, though its first source was copied: a job that ends in error
    // reports no results.
    EXPECT_FALSE(job.contains("results")) << c.name;
    // The message goes out while still "running", then the end.
    auto events = bridge.transfer_events();
    ASSERT_GE(events.size(), 4u) << c.name;
    const auto n = events.size();
    EXPECT_EQ(events[n - 3].payload["status"], "running") << c.name;
    EXPECT_EQ(events[n - 3].payload["message"], c.message) << c.name;
    EXPECT_EQ(events[n - 2].payload["status"], "error") << c.name;
    EXPECT_EQ(events[n - 1].name, "transfer://list") << c.name;
  }
  // What was done before the failure stays on disk.
  EXPECT_EQ(test::read_text(s / "out1/first.txt"), "1");
}

// Enough small files that a cancel lands while the copy is under way; a sanitizer build, slower at every
// step, gets more of them.
constexpr int kBigTreeFiles = 4000 * test::kSlowdown;

// Spreads the files over twenty subfolders by number, so file 0 is d0/f0 and file 21 is d1/f21. At
// 4000 files that is 200 in each folder.
std::string big_tree(const ScratchDir& s, const std::string& name) {
  for (int i = 0; i < kBigTreeFiles; ++i)
    s.file(name + "/d" + std::to_string(i % 20) + "/f" + std::to_string(i), std::string(512, 'x'));
  return s / name;
}

TEST(TransferQueue, CancelStopsEveryRunningJobButNotALaterOne) {
  TransferBridge bridge;
  ScratchDir s;
  const std::string one = big_tree(s, "one");
  const std::string two = big_tree(s, "two");
  const std::string small = s.file("small.txt", "s");

  // A cancel while nothing runs does not touch the next job.
  ASSERT_TRUE(bridge.invoke("transfer_cancel").ok);
  EXPECT_EQ(bridge.wait_final(
                bridge.enqueue({{"sources", {small}}, {"destDir", s / "o0"}, {"op", "copy"}}))["status"],
            "done");

  // The small file stands after the big tree, so that a cancel inside the tree leaves a source
  // that has not been started.
  const auto a = bridge.enqueue({{"sources", {one, small}}, {"destDir", s / "o1"}, {"op", "copy"}});
  const auto b = bridge.enqueue({{"sources", {two}}, {"destDir", s / "o2"}, {"op", "copy"}});
  // A cancel without an id reaches running jobs and leaves queued ones alone, so both must be
  // running first. The progress of the first also makes sure that its tree has been partly copied.
  ASSERT_TRUE(bridge.pump_until(
      [&] { return bridge.job(a)["done_files"].get<int>() > 0 && bridge.job(b)["status"] == "running"; }));
  ASSERT_TRUE(bridge.invoke("transfer_cancel").ok);
  const Json ja = bridge.wait_final(a);
  const Json jb = bridge.wait_final(b);
  EXPECT_EQ(ja["status"], "canceled");
  // The job's total is the tree plus small.txt, so fewer means that it was cut short.
  EXPECT_LT(ja["done_files"].get<int>(), kBigTreeFiles + 1);
  // The folder cut short is listed; the source after it was never started.
  ASSERT_EQ(ja["results"].size(), 1u);
  EXPECT_EQ(ja["results"][0]["dest"], s / "o1/one");
  EXPECT_FALSE(test::exists_own(s / "o1/small.txt"));
  EXPECT_EQ(jb["status"], "canceled");

  // The cancel must not stay in force for jobs enqueued after it.
  const auto later = bridge.enqueue({{"sources", {small}}, {"destDir", s / "o3"}, {"op", "copy"}});
  EXPECT_EQ(bridge.wait_final(later)["status"], "done");
}

// Counts hidden files as well, and throws if root does not exist.
std::size_t files_below(const std::string& root) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    n += entry.is_regular_file() ? 1 : 0;
  return n;
}

TEST(TransferQueue, CancelByIdStopsThatRunningJobAlone) {
  TransferBridge bridge;
  ScratchDir s;
  const std::string one = big_tree(s, "one");
  const std::string two = big_tree(s, "two");
  const auto a = bridge.enqueue({{"sources", {one}}, {"destDir", s / "o1"}, {"op", "copy"}});
  const auto b = bridge.enqueue({{"sources", {two}}, {"destDir", s / "o2"}, {"op", "copy"}});
  ASSERT_TRUE(bridge.pump_until(
      [&] { return bridge.job(a)["done_files"].get<int>() > 0 && bridge.job(b)["status"] == "running"; }));
  const auto answer = bridge.invoke("transfer_cancel", {{"id", a}});
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_TRUE(answer.value.is_null());
  const Json ja = bridge.wait_final(a);
  // This job copies its whole tree, so it gets a longer limit than the default wait.
  const Json jb = bridge.wait_final(b, std::chrono::seconds(60));
  EXPECT_EQ(ja["status"], "canceled");
  // Counted on disk, not taken from the job record, to show that the copying really stopped.
  EXPECT_LT(files_below(s / "o1"), static_cast<std::size_t>(kBigTreeFiles));
  EXPECT_EQ(jb["status"], "done") << jb["message"];
  EXPECT_EQ(jb["done_files"], kBigTreeFiles);
  EXPECT_EQ(files_below(s / "o2/two"), static_cast<std::size_t>(kBigTreeFiles));

  // A job already final is left as it was, and so is everything for an id the queue does not hold.
  bridge.clear_frames();
  // One canceled job, one that is done, and an id that was not given out. All three answer null.
  for (const Json& id : {Json(a), Json(b), Json(999)}) {
    const auto again = bridge.invoke("transfer_cancel", {{"id", id}});
    ASSERT_TRUE(again.ok) << id;
    EXPECT_TRUE(again.value.is_null()) << id;
  }
  EXPECT_EQ(bridge.job(a), ja);
  EXPECT_EQ(bridge.job(b), jb);
  // Gives a wrongly sent event time to arrive before the check that there is none.
  bridge.pump_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(bridge.transfer_events().empty());
}

TEST(TransferQueue, CancelByIdOfAQueuedJobEndsItUnrun) {
  TransferBridge bridge;
  ScratchDir s;
  auto& queue = bridge.app().state<TransferQueue>();
  const std::string file = s.file("src/a.txt", "a");
  // Starts no worker, so the jobs stay queued until the test runs one itself.
  const auto idle = [](std::shared_ptr<TransferQueue>, fw::App*) {};
  const auto first = enqueue_transfer(bridge.app(), queue, {file}, s / "o1", "copy", "rename", idle);
  const auto second = enqueue_transfer(bridge.app(), queue, {file}, s / "o2", "copy", "rename", idle);

  // A cancel of every running job leaves the queued ones waiting.
  ASSERT_TRUE(bridge.invoke("transfer_cancel").ok);
  EXPECT_EQ(bridge.job(first)["status"], "queued");

  bridge.clear_frames();
  ASSERT_TRUE(bridge.invoke("transfer_cancel", {{"id", first}}).ok);
  const Json canceled = bridge.job(first);
  EXPECT_EQ(canceled["status"], "canceled");
  EXPECT_EQ(canceled["done_files"], 0);
  EXPECT_EQ(bridge.job(second)["status"], "queued");
  // Waits for the two expected events, then pumps a little longer so that a surplus third one
  // would be caught by the exact count.
  bridge.pump_until([&] { return bridge.transfer_events().size() >= 2; }, std::chrono::seconds(2));
  bridge.pump_for(std::chrono::milliseconds(10));
  const auto events = bridge.transfer_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "transfer://update");
  EXPECT_EQ(events[0].payload, canceled);
  EXPECT_EQ(events[1].name, "transfer://list");
  EXPECT_EQ(events[1].payload, bridge.invoke("transfer_list").value);

  // The worker started for it takes the next queued job instead.
  transfer_worker(queue, bridge.app());
  // The worker ran on this thread and has returned, so the states can be read without waiting. The
  // canceled job's folder was not even created.
  EXPECT_EQ(bridge.job(first)["status"], "canceled");
  EXPECT_FALSE(test::exists_own(s / "o1"));
  EXPECT_EQ(bridge.job(second)["status"], "done");
  EXPECT_EQ(test::read_text(s / "o2/a.txt"), "a");
}

TEST(TransferQueue, CancelRefusesAnIdThatIsNoJobId) {
  TransferBridge bridge;
  // A string, a negative number, a fraction and an array. The error has to name the argument.
  for (const Json& id : {Json("1"), Json(-1), Json(1.5), Json::array({1})}) {
    const auto answer = bridge.invoke("transfer_cancel", {{"id", id}});
    EXPECT_FALSE(answer.ok) << id;
    EXPECT_NE(answer.error().find("`id`"), std::string::npos) << answer.error();
  }
  // A null id is accepted, unlike the values above.
  EXPECT_TRUE(bridge.invoke("transfer_cancel", {{"id", nullptr}}).ok);
}

TEST(TransferQueue, CancelDuringACopyAcrossFileSystemsKeepsTheMovedSource) {
  TransferBridge bridge;
  ScratchDir s;
  ScratchDir shm("/dev/shm");
  const std::string tree = big_tree(s, "tree");
  // The target lies in /dev/shm so that the move has to copy file by file. A rename within one
  // file system would leave no moment for the cancel.
  const auto id = bridge.enqueue({{"sources", {tree}}, {"destDir", shm / "dest"}, {"op", "move"}});
  ASSERT_TRUE(bridge.pump_until([&] { return bridge.job(id)["done_files"].get<int>() > 0; }));
  ASSERT_TRUE(bridge.invoke("transfer_cancel").ok);
  const Json job = bridge.wait_final(id);
  EXPECT_EQ(job["status"], "canceled");
  // Unlike a canceled copy, which lists the folder cut short, a move that did not complete reports
  // nothing as moved.
  EXPECT_FALSE(job.contains("results"));
  // Looks at the tree's first file, which would be gone if sources were removed as they were
  // copied.
  EXPECT_TRUE(test::exists_own(tree + "/d0/f0"));
}

TEST(TransferQueue, DismissAndWorkersThatCannotStart) {
  TransferBridge bridge;
  auto& queue = bridge.app().state<TransferQueue>();
  const auto idle = [](std::shared_ptr<TransferQueue>, fw::App*) {};
  const auto id = enqueue_transfer(bridge.app(), queue, {}, "/nowhere", "copy", "rename", idle);
  EXPECT_EQ(bridge.job(id)["status"], "queued");
  // Dismissing an unknown id still answers null and sends the list.
  bridge.clear_frames();
  auto answer = bridge.invoke("transfer_dismiss", {{"id", 999}});
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  ASSERT_EQ(bridge.transfer_events().size(), 1u);
  // The job that is still queued stays in the list, since the dismissed id was not its own.
  EXPECT_EQ(bridge.transfer_events()[0].payload.size(), 1u);
  ASSERT_TRUE(bridge.invoke("transfer_dismiss", {{"id", id}}).ok);
  EXPECT_EQ(bridge.invoke("transfer_list").value, Json::array());
  // A job dismissed while queued never runs: a later worker finds nothing.
  transfer_worker(queue, bridge.app());

  // Throws what std::thread throws when the system has no thread to give.
  const auto refused = [](std::shared_ptr<TransferQueue>, fw::App*) {
    throw std::system_error(EAGAIN, std::generic_category());
  };
  const auto failed = enqueue_transfer(bridge.app(), queue, {}, "/nowhere", "copy", "rename", refused);
  // Read without waiting: enqueue_transfer catches the exception and ends the job before it
  // returns the id, so the job does not stay queued with no worker to take it.
  const Json job = bridge.job(failed);
  EXPECT_EQ(job["status"], "error");
  EXPECT_EQ(job["message"], "资源暂时不可用 (os error 11)");

  EXPECT_FALSE(bridge.invoke("transfer_dismiss", {{"id", -1}}).ok);
  // The request has no "op", which has no default, unlike "conflict".
  EXPECT_FALSE(bridge.invoke("transfer_enqueue", {{"sources", {"/a"}}, {"destDir", "/d"}}).ok);
}

// The list every "transfer://list" carries keeps the latest finished jobs only; jobs not final yet stay.
TEST(TransferQueue, TheListKeepsTheLatestFinishedJobs) {
  TransferBridge bridge;
  ScratchDir s;
  auto& queue = bridge.app().state<TransferQueue>();
  const auto idle = [](std::shared_ptr<TransferQueue>, fw::App*) {};
  // Runs the worker inside the enqueue call, so the job is final on return and the jobs end in the
  // order of their ids.
  const auto at_once = [](std::shared_ptr<TransferQueue> q, fw::App* app) { transfer_worker(*q, *app); };
  const auto waiting = enqueue_transfer(bridge.app(), queue, {}, s.path(), "copy", "rename", idle);
  // Taken by the first worker below; the next one must not find it.
  {
    std::lock_guard lock(queue.mutex);
    // Set by hand, under the lock that guards the jobs. Workers take queued jobs, so this one is
    // passed over and stays unfinished for the whole test.
    queue.jobs.front().status = "running";
  }
  const std::size_t finished = kKeptFinishedJobs + 5;
  for (std::size_t i = 0; i < finished; ++i)
    enqueue_transfer(bridge.app(), queue, {}, s.path(), "copy", "rename", at_once);
  const Json list = bridge.invoke("transfer_list").value;
  // The kept finished jobs plus the one still running, which does not count towards the limit.
  ASSERT_EQ(list.size(), kKeptFinishedJobs + 1);
  EXPECT_EQ(list[0]["id"], waiting);
  EXPECT_EQ(list[0]["status"], "running");
  // The finished jobs have the ids waiting + 1 to waiting + finished. Five more than the limit
  // were made, so waiting + 1 to waiting + 5 are dropped.
  EXPECT_EQ(list[1]["id"], waiting + 6) << "the five oldest ends left the list";
  EXPECT_EQ(list.back()["id"], waiting + finished);
  bridge.pump_for(std::chrono::milliseconds(20));
  const auto events = bridge.transfer_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "transfer://list");
  // The last list event must be trimmed in the same way as the answer to transfer_list.
  EXPECT_EQ(events.back().payload, list);
}

}  // namespace
}  // namespace kelo::files
