#include "files/transfer_queue.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "files/remove_tree.hpp"
#include "files/transfer_copy.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/events.hpp"
#include "framework/runtime.hpp"

namespace kelo::files {

namespace {

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

bool is_final(const std::string& status) {
  return status == "done" || status == "canceled" || status == "error";
}

TransferJob* find_job(TransferQueue& queue, std::uint64_t id) {
  auto it = std::ranges::find(queue.jobs, id, &TransferJob::id);
  return it == queue.jobs.end() ? nullptr : &*it;
}

core::OrderedJson snapshot_locked(const TransferQueue& queue) {
  core::OrderedJson list = core::OrderedJson::array();
  for (const auto& job : queue.jobs)
    list.push_back(write_transfer_job(job));
  return list;
}

void emit_transfer_update(fw::App& app, const TransferJob& job) {
  fw::emit(app, "transfer://update", write_transfer_job(job));
}

void emit_transfer_list_locked(fw::App& app, const TransferQueue& queue) {
  fw::emit(app, "transfer://list", snapshot_locked(queue));
}

void add_transfer_progress(fw::App& app, TransferQueue& queue, std::uint64_t id, std::uint64_t bytes) {
  std::lock_guard lock(queue.mutex);
  TransferJob* job = find_job(queue, id);
  if (!job) return;
  job->done_bytes = add_saturating(job->done_bytes, bytes);
  job->done_files = add_saturating(job->done_files, 1);
  emit_transfer_update(app, *job);
  if (is_final(job->status)) emit_transfer_list_locked(app, queue);
}

void finish_job(fw::App& app, TransferQueue& queue, std::uint64_t id, const std::string& status,
                std::vector<TransferResult> results, const std::string& message) {
  std::lock_guard lock(queue.mutex);
  TransferJob* job = find_job(queue, id);
  if (!job) return;
  job->status = status;
  job->results = std::move(results);
  if (!message.empty()) job->message = message;
  if (status == "done") {
    job->done_bytes = job->total_bytes;
    job->done_files = job->total_files;
  }
  emit_transfer_update(app, *job);
  emit_transfer_list_locked(app, queue);
}

void fail_job(fw::App& app, TransferQueue& queue, std::uint64_t id, const std::string& text) {
  std::lock_guard lock(queue.mutex);
  TransferJob* job = find_job(queue, id);
  if (!job) return;
  job->message = text;
  emit_transfer_update(app, *job);
  job->status = "error";
  job->results.clear();
  emit_transfer_update(app, *job);
  emit_transfer_list_locked(app, queue);
}

// Takes the first queued job as "running", with the cancel epoch it runs in.
std::optional<std::pair<TransferJob, std::uint64_t>> take_next_job(TransferQueue& queue) {
  std::lock_guard lock(queue.mutex);
  auto it = std::ranges::find(queue.jobs, std::string("queued"), &TransferJob::status);
  if (it == queue.jobs.end()) return std::nullopt;
  it->status = "running";
  return std::pair{*it, queue.cancel_epoch.load()};
}

std::string cleanup_failure(const std::string& source, int err) {
  struct stat own {};
  const bool folder = ::lstat(source.c_str(), &own) == 0 && S_ISDIR(own.st_mode);
  return std::string(folder ? "清理源目录失败: " : "清理源文件失败: ") + core::os_error_text(err);
}

struct JobRun {
  fw::App& app;
  TransferQueue& queue;
  const TransferJob& job;
  std::uint64_t epoch;
  std::vector<TransferResult> results;
  std::string note;  // a failure that did not end the job

  bool cancelled() const { return queue.cancel_epoch.load() != epoch; }

  CopyHooks hooks() {
    return {[this] { return cancelled(); },
            [this](std::uint64_t bytes) { add_transfer_progress(app, queue, job.id, bytes); }};
  }

  // Nothing when the source is done (or left alone), else the error that ends the job.
  std::optional<std::string> transfer_one(const std::string& source) {
    const bool move = job.op == "move";
    const auto name = last_component(source);
    // A source without a last component ("/", "..") names no item that could be placed in the folder.
    if (!name || path_refusal(source)) return core::os_error_text(EINVAL);
    std::string target = join_path(job.dest_dir, *name);
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
      // Removing a target that is the source, or holds it, would destroy what is to be copied.
      // Removing a target that is the source, or holds it, would destroy what is to be copied.
      if (job.conflict == "skip") return std::nullopt;
      if (job.conflict != "overwrite") {
        target = free_transfer_target(target);
      } else if (!target_holds_source(source, target)) {
        (void)remove_path(target);  // a failure shows in the copy that follows
      } else if (move) {
        return std::nullopt;  // it is already there
      } else {
        target = free_transfer_target(target);
      }
    }
    if (move) {
      if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        struct stat moved {};
        const bool plain = ::lstat(target.c_str(), &moved) == 0 && S_ISREG(moved.st_mode);
        add_transfer_progress(app, queue, job.id, plain ? static_cast<std::uint64_t>(moved.st_size) : 0);
        results.push_back({core::to_valid_utf8(source), core::to_valid_utf8(target), "moved"});
        return std::nullopt;
      }
      // Only another file system needs a copy; any other refusal stands.
      if (errno != EXDEV) return core::last_os_error_text();
      if (auto copied = copy_tree(source, target, hooks()); !copied) return copied.error();
      // A copy cut short keeps its source, and the source was not moved.
      if (cancelled()) return std::nullopt;
      if (const int err = remove_path(source); err && err != ENOENT && note.empty())
        note = cleanup_failure(source, err);
      results.push_back({core::to_valid_utf8(source), core::to_valid_utf8(target), "moved"});
      return std::nullopt;
    }
    if (auto copied = copy_tree(source, target, hooks()); !copied) return copied.error();
    // A file whose copy a cancel cut short left nothing behind to report.
    struct stat made {};
    if (cancelled() && ::lstat(target.c_str(), &made) != 0) return std::nullopt;
    results.push_back({core::to_valid_utf8(source), core::to_valid_utf8(target), "copied"});
    return std::nullopt;
  }

  void run() {
    if (const int refused = path_refusal(job.dest_dir)) {
      fail_job(app, queue, job.id, core::os_error_text(refused));
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories(job.dest_dir, ec);
    if (ec) {
      fail_job(app, queue, job.id, core::os_error_text(ec));
      return;
    }
    for (const auto& source : job.sources) {
      if (cancelled()) break;
      if (auto failure = transfer_one(source)) {
        fail_job(app, queue, job.id, *failure);
        return;
      }
    }
    finish_job(app, queue, job.id, cancelled() ? "canceled" : "done", std::move(results), note);
  }
};

}  // namespace

core::OrderedJson write_transfer_job(const TransferJob& job) {
  core::OrderedJson out{{"id", job.id},
                        {"op", job.op},
                        {"sources", job.sources},
                        {"dest_dir", job.dest_dir},
                        {"conflict", job.conflict},
                        {"total_bytes", job.total_bytes},
                        {"done_bytes", job.done_bytes},
                        {"total_files", job.total_files},
                        {"done_files", job.done_files},
                        {"status", job.status},
                        {"message", job.message}};
  if (!job.results.empty()) {
    core::OrderedJson results = core::OrderedJson::array();
    for (const auto& r : job.results)
      results.push_back(core::OrderedJson{{"source", r.source}, {"dest", r.dest}, {"action", r.action}});
    out["results"] = std::move(results);
  }
  return out;
}

core::OrderedJson snapshot_transfer_jobs(TransferQueue& queue) {
  std::lock_guard lock(queue.mutex);
  return snapshot_locked(queue);
}

void transfer_worker(TransferQueue& queue, fw::App& app) {
  while (auto next = take_next_job(queue)) {
    const auto& [job, epoch] = *next;
    emit_transfer_update(app, job);
    JobRun{app, queue, job, epoch, {}, {}}.run();
  }
}

void start_transfer_worker(std::shared_ptr<TransferQueue> queue, fw::App* app) {
  std::thread([queue = std::move(queue), app] {
    fw::name_this_thread("kelo-transfer");
    transfer_worker(*queue, *app);
  }).detach();
}

std::uint64_t enqueue_transfer(fw::App& app, TransferQueue& queue, std::vector<std::string> sources,
                               std::string dest_dir, std::string op, std::string conflict,
                               WorkerStarter start_worker) {
  TransferJob job;
  job.id = queue.next_job_id.fetch_add(1);
  TransferTotals totals;
  // A source without a name ("/") or a path the worker refuses is not measured: that would walk a tree no
  // job copies.
  for (const auto& source : sources)
    if (last_component(source) && !path_refusal(source)) measure_transfer_totals(source, totals);
  job.op = std::move(op);
  job.sources = std::move(sources);
  job.dest_dir = std::move(dest_dir);
  job.conflict = std::move(conflict);
  job.total_bytes = totals.bytes;
  job.total_files = totals.files;
  job.status = "queued";
  const std::uint64_t id = job.id;
  {
    std::lock_guard lock(queue.mutex);
    queue.jobs.push_back(std::move(job));
    emit_transfer_list_locked(app, queue);
  }
  try {
    start_worker(queue.shared_from_this(), &app);
  } catch (const std::system_error& e) {
    // Without a worker the job would wait for ever; a later worker must not find it either.
    std::lock_guard lock(queue.mutex);
    if (TransferJob* waiting = find_job(queue, id); waiting && waiting->status == "queued") {
      waiting->status = "error";
      waiting->message = core::os_error_text(e.code().value());
      emit_transfer_update(app, *waiting);
      emit_transfer_list_locked(app, queue);
    }
  }
  return id;
}

fw::CommandResult cmd_transfer_enqueue(fw::Invocation& inv) {
  fw::Args args(inv);
  auto sources = args.req<std::vector<std::string>>("sources");
  auto dest_dir = args.req<std::string>("destDir");
  auto op = args.req<std::string>("op");
  auto conflict = args.opt<std::string>("conflict");
  if (!args) return args.failure();
  return enqueue_transfer(*inv.app, inv.app->state<TransferQueue>(), std::move(sources), std::move(dest_dir),
                          std::move(op), conflict.value_or("rename"));
}

fw::CommandResult cmd_transfer_cancel(fw::Invocation& inv) {
  inv.app->state<TransferQueue>().cancel_epoch.fetch_add(1);
  return nullptr;
}

fw::CommandResult cmd_transfer_list(fw::Invocation& inv) {
  return snapshot_transfer_jobs(inv.app->state<TransferQueue>());
}

fw::CommandResult cmd_transfer_dismiss(fw::Invocation& inv) {
  fw::Args args(inv);
  auto id = args.req<std::uint64_t>("id");
  if (!args) return args.failure();
  auto& queue = inv.app->state<TransferQueue>();
  std::lock_guard lock(queue.mutex);
  std::erase_if(queue.jobs, [&](const TransferJob& job) { return job.id == id; });
  emit_transfer_list_locked(*inv.app, queue);
  return nullptr;
}

}  // namespace kelo::files
