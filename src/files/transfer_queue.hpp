#pragma once
// The background copy and move jobs: kept in memory, each run by a worker thread, told to every window
// through "transfer://update" (one job) and "transfer://list" (all jobs): a job's start, its failure and its
// end at once, its progress as its latest state at most every 100 ms. The sources of a copy are copied
// together, many small files at once (transfer_copy.hpp).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "framework/ipc.hpp"

namespace kelo::fw {
class App;
}

namespace kelo::files {

struct TransferResult {
  std::string source;
  std::string dest;
  std::string action;  // "copied" or "moved"
};

struct TransferJob {
  std::uint64_t id = 0;
  std::string op;  // exactly "move" moves; anything else copies
  std::vector<std::string> sources;
  std::string dest_dir;
  std::string conflict;  // "skip", "overwrite"; anything else renames
  std::uint64_t total_bytes = 0;
  std::uint64_t done_bytes = 0;
  std::uint64_t total_files = 0;
  std::uint64_t done_files = 0;
  std::string status;  // "queued", "running", "done", "canceled", "error"
  std::string message;
  std::vector<TransferResult> results;
  // The compact texts of the two long lists, written once and shared by every update and list that carries
  // the job; none yet, or for a record made elsewhere, means they are written from the lists when needed.
  std::shared_ptr<const std::string> sources_text;
  std::shared_ptr<const std::string> results_text;
  // When it became final, among the queue's final jobs (0 while it is not): the oldest ends go first.
  std::uint64_t ended = 0;
  // The request that this job stop, shared by its record in the list and the copy its worker runs, so that
  // the worker reads it without the queue's lock at every file and chunk.
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

// Final jobs kept in the list: every update of the list carries them all, so a long session's list would
// grow without end; the oldest ends beyond these leave it as a dismiss would take them.
inline constexpr std::size_t kKeptFinishedJobs = 100;

core::OrderedJson write_transfer_job(const TransferJob& job);

struct TransferQueue : std::enable_shared_from_this<TransferQueue> {
  std::atomic<std::uint64_t> next_job_id{1};
  std::mutex mutex;
  std::vector<TransferJob> jobs;
  std::uint64_t ends = 0;  // final jobs so far, under mutex
};

// Starts a worker thread for the queue; replaceable so that a failure to start one can be tested.
using WorkerStarter = void (*)(std::shared_ptr<TransferQueue> queue, fw::App* app);
void start_transfer_worker(std::shared_ptr<TransferQueue> queue, fw::App* app);

std::uint64_t enqueue_transfer(fw::App& app, TransferQueue& queue, std::vector<std::string> sources,
                               std::string dest_dir, std::string op, std::string conflict,
                               WorkerStarter start_worker = start_transfer_worker);
// Runs queued jobs until none is left; the body of every worker thread.
void transfer_worker(TransferQueue& queue, fw::App& app);

core::OrderedJson snapshot_transfer_jobs(TransferQueue& queue);

fw::CommandResult cmd_transfer_enqueue(fw::Invocation& inv);
// transfer_cancel {id?}: null. With an id, that job alone: a running one stops at its next check, a queued
// one ends "canceled" without running, and one that is unknown or already final is left as it is (still
// null: the row's button may be pressed just as its job ends). Without, every job running at that moment.
fw::CommandResult cmd_transfer_cancel(fw::Invocation& inv);
fw::CommandResult cmd_transfer_list(fw::Invocation& inv);
fw::CommandResult cmd_transfer_dismiss(fw::Invocation& inv);

}  // namespace kelo::files
