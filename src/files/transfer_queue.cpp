#include "files/transfer_queue.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/real_path.hpp"
#include "files/copy_journal.hpp"
#include "files/dir_sizes.hpp"
#include "files/file_copy.hpp"
#include "files/path_check.hpp"
#include "files/path_parts.hpp"
#include "files/remove_tree.hpp"
#include "files/transfer_copy.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/events.hpp"
#include "framework/runtime.hpp"
#include "framework/work_share.hpp"

namespace kelo::files {

namespace {

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

TransferJob* find_job(TransferQueue& queue, std::uint64_t id) {
  auto it = std::ranges::find(queue.jobs, id, &TransferJob::id);
  return it == queue.jobs.end() ? nullptr : &*it;
}

// A job record around its two long lists, in the record's order: the fields before the sources and those
// between the sources and the results.
core::OrderedJson head_fields(const TransferJob& job) {
  return {{"id", job.id}, {"op", job.op}};
}

core::OrderedJson middle_fields(const TransferJob& job) {
  return {{"dest_dir", job.dest_dir},     {"conflict", job.conflict},       {"total_bytes", job.total_bytes},
          {"done_bytes", job.done_bytes}, {"total_files", job.total_files}, {"done_files", job.done_files},
          {"status", job.status},         {"message", job.message}};
}

core::OrderedJson results_json(const std::vector<TransferResult>& results) {
  core::OrderedJson out = core::OrderedJson::array();
  for (const auto& r : results)
    out.push_back(core::OrderedJson{{"source", r.source}, {"dest", r.dest}, {"action", r.action}});
  return out;
}

// The two long lists are written straight into their text, in the bytes of the compact writer: a paste of
// 20,000 files built as JSON values first cost more than a tenth of a second at its end.
std::string sources_text(const std::vector<std::string>& sources) {
  std::string out = "[";
  for (const auto& source : sources) {
    if (out.size() > 1) out += ',';
    core::append_json_string(out, source);
  }
  out += ']';
  return out;
}

std::string results_text(const std::vector<TransferResult>& results) {
  if (results.empty()) return {};
  std::string out = "[";
  for (const auto& r : results) {
    out += out.size() > 1 ? ",{\"source\":" : "{\"source\":";
    core::append_json_string(out, r.source);
    out += ",\"dest\":";
    core::append_json_string(out, r.dest);
    out += ",\"action\":";
    core::append_json_string(out, r.action);
    out += '}';
  }
  out += ']';
  return out;
}

std::shared_ptr<const std::string> shared_text(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// The compact text of write_transfer_job(job) from the texts of its lists (no results: empty).
std::string job_text(const TransferJob& job, std::string_view sources, std::string_view results) {
  std::string text = core::to_compact_json(head_fields(job));
  const std::string middle = core::to_compact_json(middle_fields(job));
  text.reserve(text.size() + sources.size() + middle.size() + results.size() + 24);
  text.back() = ',';
  text += "\"sources\":";
  text += sources;
  text += ',';
  text.append(middle, 1, middle.size() - 2);
  if (!results.empty()) {
    text += ",\"results\":";
    text += results;
  }
  text += '}';
  return text;
}

// The same from the job's own texts of its lists, written here for a record that has none yet.
std::string job_text(const TransferJob& job) {
  const std::string sources = job.sources_text ? std::string() : sources_text(job.sources);
  const std::string results = job.results_text ? std::string() : results_text(job.results);
  return job_text(job, job.sources_text ? *job.sources_text : sources,
                  job.results_text ? *job.results_text : results);
}

std::string update_frame(std::string_view job) {
  return fw::event_frame_of_text("transfer://update", job);
}

void emit_transfer_update(fw::App& app, const TransferJob& job) {
  fw::emit_frame(app, update_frame(job_text(job)));
}

// The list, with the text of one job given when it is already written (the job whose end it tells).
void emit_transfer_list_locked(fw::App& app, const TransferQueue& queue, std::uint64_t written_id = 0,
                               std::string_view written = {}) {
  std::string list = "[";
  for (const auto& job : queue.jobs) {
    if (list.size() > 1) list += ',';
    if (job.id == written_id)
      list += written;
    else
      list += job_text(job);
  }
  list += ']';
  fw::emit_frame(app, fw::event_frame_of_text("transfer://list", list));
}

// The job has just become final: it is the newest end, and the oldest ends beyond kKeptFinishedJobs leave
// the list. Call with the queue locked; pointers into the list are stale afterwards.
void note_end_locked(TransferQueue& queue, TransferJob& job) {
  job.ended = ++queue.ends;
  auto count = static_cast<std::size_t>(
      std::ranges::count_if(queue.jobs, [](const TransferJob& j) { return j.ended != 0; }));
  for (; count > kKeptFinishedJobs; --count) {
    auto oldest = queue.jobs.end();
    for (auto it = queue.jobs.begin(); it != queue.jobs.end(); ++it)
      if (it->ended != 0 && (oldest == queue.jobs.end() || it->ended < oldest->ended)) oldest = it;
    queue.jobs.erase(oldest);
  }
}

void add_transfer_progress(TransferQueue& queue, std::uint64_t id, std::uint64_t bytes) {
  std::lock_guard lock(queue.mutex);
  TransferJob* job = find_job(queue, id);
  if (!job) return;
  job->done_bytes = add_saturating(job->done_bytes, bytes);
  job->done_files = add_saturating(job->done_files, 1);
}

// Sources measured per chunk by one worker: the status read of a small file costs a few microseconds.
constexpr std::size_t kMeasureChunk = 256;

// The totals of a job's sources, measured side by side: read one after another, the status reads of a paste
// of 20,000 files were most of the time its enqueue took. A source without a name ("/") or a path the worker
// refuses is not measured: that would walk a tree no job copies.
TransferTotals measure_sources(const std::vector<std::string>& sources) {
  std::vector<TransferTotals> each(sources.size());
  fw::parallel_for(sources.size(), kMeasureChunk, [&](std::size_t i) {
    const std::string source = item_path(sources[i]);
    if (last_component(source) && !path_refusal(source)) measure_transfer_totals(source, each[i]);
  });
  TransferTotals totals;
  for (const auto& one : each) {
    totals.bytes = add_saturating(totals.bytes, one.bytes);
    totals.files = add_saturating(totals.files, one.files);
  }
  return totals;
}

// Takes the first queued job as "running".
std::optional<TransferJob> take_next_job(TransferQueue& queue) {
  std::lock_guard lock(queue.mutex);
  auto it = std::ranges::find(queue.jobs, std::string("queued"), &TransferJob::status);
  if (it == queue.jobs.end()) return std::nullopt;
  it->status = "running";
  return *it;
}

std::string cleanup_failure(const std::string& source, int err) {
  struct stat own {};
  const bool folder = ::lstat(source.c_str(), &own) == 0 && S_ISDIR(own.st_mode);
  return std::string(folder ? "清理源目录失败: " : "清理源文件失败: ") + core::os_error_text(err);
}

// Puts the complete item at from in the place of what stands at target, in one step: the two are exchanged,
// so that what stood there is at from afterwards. A file system that cannot exchange renames over it (which a
// folder in the way refuses); a target gone meanwhile is simply taken.
int swap_into_place(const std::string& from, const std::string& target) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return 0;
  if (errno == ENOENT)
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0 ? errno : 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return ::rename(from.c_str(), target.c_str()) != 0 ? errno : 0;
}

bool stands(const std::string& path) {
  struct stat own {};
  return ::lstat(path.c_str(), &own) == 0;
}

// Sources of a move across file systems removed together, and in pieces of this many per thread.
constexpr std::size_t kRemoveBatch = 256;
constexpr std::size_t kRemovePiece = 16;

// Every update carries the whole job, its sources and results included, so one per file would cost the
// square of a big selection; a page shows progress no faster than this anyway.
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

// The latest progress of one running job, sent at most every kProgressEvery and never twice in one turn of
// the UI loop; a state passed over is sent later, by the next file or by the next look for a cancel (which
// comes between the chunks of a large file), or is overtaken by the job's end.
struct ProgressFeed {
  std::mutex sending;  // one update written and posted at a time; the job's end waits for it
  std::atomic<bool> unsent{false};
  std::atomic<std::chrono::steady_clock::rep> last_sent{0};
  // Set from the post of an update until the UI loop has run past the outboxes' flush.
  std::shared_ptr<std::atomic<bool>> in_outbox = std::make_shared<std::atomic<bool>>(false);

  bool due(std::chrono::steady_clock::time_point now) const {
    return unsent.load(std::memory_order_relaxed) && !in_outbox->load(std::memory_order_relaxed) &&
           now.time_since_epoch().count() - last_sent.load(std::memory_order_relaxed) >=
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(kProgressEvery).count();
  }
};

struct JobRun {
  fw::App& app;
  TransferQueue& queue;
  // The job as it was taken; its progress counts are written here only while an update is being made.
  TransferJob job;
  std::shared_ptr<const std::string> sources;  // their text, the same in every update
  std::vector<TransferResult> results;
  std::string note;  // a failure that did not end the job
  ProgressFeed feed;
  CopyHooks hooks{[this] {
                    offer_progress();
                    return cancelled();
                  },
                  [this](std::uint64_t bytes) { progress(bytes); }};
  CopyBatch batch{hooks, {}, free_transfer_target};
  // The copies in the batch, in their order: {source, target}.
  std::vector<std::pair<std::string, std::string>> batched;
  // Plain files moved to another file system whose sources are still to be removed, in their order, and
  // the index of each one's result.
  std::vector<std::string> moved_away;
  std::vector<std::size_t> moved_away_results;
  std::set<std::pair<dev_t, ino_t>> moved_away_files;

  JobRun(fw::App& a, TransferQueue& q, TransferJob taken)
      : app(a),
        queue(q),
        job(std::move(taken)),
        sources(job.sources_text ? job.sources_text : shared_text(sources_text(job.sources))) {
    feed.last_sent = std::chrono::steady_clock::now().time_since_epoch().count();
  }

  bool cancelled() const { return job.stop->load(); }

  // A copy tells its files while its workers wait for the order of their outcome: the update goes out at
  // the next look for a cancel instead, which comes before every file and between the chunks of a large one.
  void progress(std::uint64_t bytes) {
    add_transfer_progress(queue, job.id, bytes);
    feed.unsent = true;
  }

  // The job's counts in the list; false when the job is no longer there or no longer running.
  bool read_counts() {
    std::lock_guard lock(queue.mutex);
    const TransferJob* listed = find_job(queue, job.id);
    if (!listed || listed->status != "running") return false;
    job.done_bytes = listed->done_bytes;
    job.done_files = listed->done_files;
    return true;
  }

  // Sends the latest progress when it is due. Called from any worker of the copy.
  void offer_progress() {
    const auto now = std::chrono::steady_clock::now();
    if (!feed.due(now)) return;
    std::unique_lock sending(feed.sending, std::try_to_lock);
    if (!sending || !feed.due(now)) return;
    feed.unsent = false;
    feed.last_sent = now.time_since_epoch().count();
    if (!read_counts()) return;
    // Written outside the lock: only this job's own progress changes it, and that waits for `sending`.
    const std::string frame = update_frame(job_text(job, *sources, {}));
    std::lock_guard lock(queue.mutex);
    const TransferJob* listed = find_job(queue, job.id);
    if (!listed || listed->status != "running") return;
    feed.in_outbox->store(true);
    fw::emit_frame(app, frame);
    // Posted after the windows' flush of that frame, so it runs in the same turn of the loop or a later one.
    fw::run_on_ui([in_outbox = feed.in_outbox] { in_outbox->store(false); });
  }

  void finish(const std::string& status) {
    std::lock_guard sending(feed.sending);
    if (!read_counts()) return;
    job.status = status;
    job.results = std::move(results);
    if (!note.empty()) job.message = note;
    if (status == "done") {
      job.done_bytes = job.total_bytes;
      job.done_files = job.total_files;
    }
    auto results_written = shared_text(results_text(job.results));
    const std::string text = job_text(job, *sources, *results_written);
    const std::string frame = update_frame(text);
    std::lock_guard lock(queue.mutex);
    TransferJob* listed = find_job(queue, job.id);
    if (!listed) return;
    listed->status = job.status;
    listed->message = job.message;
    listed->done_bytes = job.done_bytes;
    listed->done_files = job.done_files;
    listed->results = std::move(job.results);
    listed->results_text = std::move(results_written);
    note_end_locked(queue, *listed);
    fw::emit_frame(app, frame);
    emit_transfer_list_locked(app, queue, job.id, text);
  }

  // The message goes out while the job is still "running", then the end, with no results: what was done
  // before the failure stays on disk but is not reported.
  void fail(const std::string& text) {
    std::lock_guard sending(feed.sending);
    if (!read_counts()) return;
    job.message = text;
    const std::string told = update_frame(job_text(job, *sources, {}));
    job.status = "error";
    job.results.clear();
    const std::string ended = job_text(job, *sources, {});
    std::lock_guard lock(queue.mutex);
    TransferJob* listed = find_job(queue, job.id);
    if (!listed) return;
    listed->message = job.message;
    listed->status = job.status;
    listed->results.clear();
    listed->results_text.reset();
    note_end_locked(queue, *listed);
    fw::emit_frame(app, told);
    fw::emit_frame(app, update_frame(ended));
    emit_transfer_list_locked(app, queue, job.id, ended);
  }

  // Copies the batch to its end and reports the copies that stand.
  std::optional<std::string> settle() {
    auto standing = batch.finish();
    if (!standing) return standing.error();
    const auto& made = batch.targets();
    for (std::size_t i = 0; i < *standing && i < batched.size(); ++i)
      results.push_back({batched[i].first, i < made.size() ? made[i] : batched[i].second, "copied"});
    batched.clear();
    return std::nullopt;
  }

  // A copy goes into the batch, which copies the files of many sources together.
  std::optional<std::string> copy_one(const std::string& source, const std::string& name) {
    // A source in what the batch is still making is read once it is complete.
    if (batch.holds(source)) {
      if (auto failure = settle()) return failure;
    }
    for (;;) {
      std::string target = join_path(job.dest_dir, name);
      // A target of the batch is taken, whether or not its copy has begun.
      if (batch.claims(target)) {
        if (auto failure = settle()) return failure;
      }
      // A name chosen as free may be taken by another job before the copy makes it: it then takes the next.
      std::string wanted = job.conflict == "skip" || job.conflict == "overwrite" ? std::string() : target;
      struct stat existing {};
      if (::lstat(target.c_str(), &existing) == 0) {
        if (job.conflict == "skip") return std::nullopt;
        if (job.conflict == "overwrite" && !target_holds_source(source, target)) {
          // What is replaced may hold a source of the batch.
          if (auto failure = settle()) return failure;
          return replace_target(source, target, false);
        }
        // Replacing a target that is the source, or holds it, would destroy what is to be copied.
        wanted = join_path(job.dest_dir, name);
        target = free_transfer_target(target);
        if (batch.claims(target)) {
          if (auto failure = settle()) return failure;
          continue;
        }
      }
      if (auto added = batch.add(source, target, wanted); !added) return added.error();
      batched.emplace_back(source, target);
      return std::nullopt;
    }
  }

  // Removes the sources whose copies are whole, several at once (their removal, not their copy, is most of
  // what a move of many small files to another file system costs); the first failure in their order is noted.
  void remove_moved() {
    std::vector<int> errors(moved_away.size(), 0);
    fw::parallel_for(moved_away.size(), kRemovePiece,
                     [&](std::size_t i) { errors[i] = remove_path(moved_away[i]); });
    for (std::size_t i = 0; i < moved_away.size(); ++i) {
      if (!errors[i] || errors[i] == ENOENT) continue;
      if (note.empty()) note = cleanup_failure(moved_away[i], errors[i]);
      left_in_place(moved_away_results[i]);
    }
    moved_away.clear();
    moved_away_results.clear();
    moved_away_files.clear();
  }

  // A source that could not be removed after its copy was not moved: its result says what was done.
  void left_in_place(std::size_t result) {
    if (result < results.size() && stands(results[result].source)) results[result].action = "copied";
  }

  // After a whole copy of a move: the source goes (a plain file with the next ones, together).
  void remove_source(const std::string& source, bool plain, const struct stat& own) {
    const std::size_t result = results.size() - 1;
    if (plain) {
      moved_away.push_back(source);
      moved_away_results.push_back(result);
      moved_away_files.insert({own.st_dev, own.st_ino});
      if (moved_away.size() >= kRemoveBatch) remove_moved();
    } else if (const int err = remove_path(source); err && err != ENOENT) {
      if (note.empty()) note = cleanup_failure(source, err);
      left_in_place(result);
    }
  }

  // "overwrite": the item takes the target's place only once it is complete beside it, so that a failure at
  // any point (a source gone or unreadable, a full disk, a cancel) leaves the target as it was. A move within
  // one file system puts the source itself beside it by a rename.
  std::optional<std::string> replace_target(const std::string& source, const std::string& target, bool move) {
    struct stat own {};
    const bool source_plain = ::lstat(source.c_str(), &own) == 0 && S_ISREG(own.st_mode);
    const std::string folder = parent_of(target);
    const std::string mark = begin_temporary(folder.empty() ? "." : folder);
    std::string temp;
    do {
      temp = temporary_sibling_name(target, mark);
    } while (stands(temp));
    bool renamed = false;
    if (move) {
      // Noted in the journal first: after a kill the temporary holds the user's item, which must come back.
      const int err = move_aside(source, temp);
      renamed = err == 0;
      if (err && err != EXDEV) {
        end_temporary();
        return core::os_error_text(err);
      }
    }
    if (!renamed) {
      auto copied = copy_tree(source, temp, hooks);
      if (!copied || cancelled()) {
        (void)remove_path(temp);  // the part that was copied
        end_temporary();
        if (!copied) return copied.error();
        return std::nullopt;
      }
    }
    const int swapped = swap_into_place(temp, target);
    if (swapped) {
      if (renamed)
        (void)::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, source.c_str(), RENAME_NOREPLACE);
      else
        (void)remove_path(temp);
    } else {
      (void)remove_path(temp);  // what stood at the target, now beside it
    }
    end_temporary();
    if (swapped) return core::os_error_text(swapped);
    if (renamed) {
      struct stat moved {};
      const bool plain = ::lstat(target.c_str(), &moved) == 0 && S_ISREG(moved.st_mode);
      progress(plain ? static_cast<std::uint64_t>(moved.st_size) : 0);
      offer_progress();
    }
    results.push_back({source, target, move ? "moved" : "copied"});
    if (move && !renamed) remove_source(source, source_plain, own);
    return std::nullopt;
  }

  std::optional<std::string> move_one(const std::string& source, const std::string& name) {
    // What is not a plain file may reach a source whose removal is still to come (a link to it, a folder
    // holding it), and so may that file again under any path: it is met as moving one item after another
    // leaves it.
    struct stat own {};
    const bool source_plain = ::lstat(source.c_str(), &own) == 0 && S_ISREG(own.st_mode);
    if (!moved_away.empty() && (!source_plain || moved_away_files.contains({own.st_dev, own.st_ino})))
      remove_moved();
    std::string target = join_path(job.dest_dir, name);
    struct stat existing {};
    // A name taken at the target may be a source still to be removed, seen through another mount.
    if (!moved_away.empty() && ::lstat(target.c_str(), &existing) == 0) remove_moved();
    const std::string wanted = target;
    const bool free_name = job.conflict != "skip" && job.conflict != "overwrite";
    if (::lstat(target.c_str(), &existing) == 0) {
      if (job.conflict == "skip") return std::nullopt;
      if (job.conflict != "overwrite") {
        target = free_transfer_target(target);
      } else if (!target_holds_source(source, target)) {
        return replace_target(source, target, true);
      } else {
        return std::nullopt;  // it is already there
      }
    }
    // A name chosen as free may be taken by another job before the rename: the next one is taken.
    const NextName next =
        free_name ? NextName([&] { return std::optional(free_transfer_target(wanted)); }) : NextName();
    const int err = make_under_free_name(target, next, [&](const std::string& path) {
      return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0 ? errno : 0;
    });
    if (err == 0) {
      struct stat moved {};
      const bool plain = ::lstat(target.c_str(), &moved) == 0 && S_ISREG(moved.st_mode);
      progress(plain ? static_cast<std::uint64_t>(moved.st_size) : 0);
      offer_progress();
      results.push_back({source, target, "moved"});
      return std::nullopt;
    }
    // Only another file system needs a copy; any other refusal stands.
    if (err != EXDEV) return core::os_error_text(err);
    auto copied =
        copy_tree(source, target, hooks, {}, free_name ? FreeNamer(free_transfer_target) : FreeNamer(),
                  free_name ? wanted : std::string());
    if (!copied) return copied.error();
    // A copy cut short keeps its source, and the source was not moved.
    if (cancelled()) return std::nullopt;
    results.push_back({source, *copied, "moved"});
    remove_source(source, source_plain, own);
    return std::nullopt;
  }

  // The sources' folders resolved so far: the sources of a job mostly share one.
  std::unordered_map<std::string, std::string> real_folders;
  std::unordered_set<std::string> items_seen;

  // The source names an item that no source before it named (the folder part resolved, the last component
  // kept: a link and what it leads to are two items).
  bool first_listing(const std::string& source) {
    const auto name = last_component(source);
    if (!name) return true;
    const std::string folder = parent_of(source);
    auto found = real_folders.find(folder);
    if (found == real_folders.end()) {
      auto real = core::real_path(folder.empty() ? "." : folder);
      found = real_folders.emplace(folder, real ? std::move(*real) : folder).first;
    }
    return items_seen.insert(join_path(found->second, *name)).second;
  }

  // Nothing when the source is done (or left alone), else the error that ends the job.
  std::optional<std::string> transfer_one(const std::string& source) {
    const auto name = last_component(source);
    // A source without a last component ("/", "..") names no item that could be placed in the folder.
    if (!name || path_refusal(source)) {
      if (auto failure = settle()) return failure;
      return core::os_error_text(EINVAL);
    }
    return job.op == "move" ? move_one(source, *name) : copy_one(source, *name);
  }

  void run() {
    if (const int refused = path_refusal(job.dest_dir)) {
      fail(core::os_error_text(refused));
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories(job.dest_dir, ec);
    if (ec) {
      fail(core::os_error_text(ec));
      return;
    }
    // Ended before the job's end is told, so that a page measuring on that news keeps what it measures.
    DirSizeWrite writing(app, job.dest_dir, job.op == "move" ? job.sources : std::vector<std::string>());
    const auto failure = transfer_all();
    writing.end();
    if (failure)
      fail(*failure);
    else
      finish(cancelled() ? "canceled" : "done");
  }

  // Nothing when every source is done (or left alone, or the job was cancelled), else the error that ends
  // the job.
  std::optional<std::string> transfer_all() {
    for (const auto& named : job.sources) {
      if (cancelled()) break;
      const std::string source = item_path(named);
      // One item listed twice is taken once: its second turn would meet the first one's copy as its target,
      // and a move or an overwrite would take that for another item.
      if (!first_listing(source)) continue;
      // A failure of the batch comes after everything before it in the sources' order was copied.
      if (auto failure = transfer_one(source)) {
        remove_moved();
        return failure;
      }
    }
    remove_moved();
    return settle();
  }
};

}  // namespace

core::OrderedJson write_transfer_job(const TransferJob& job) {
  core::OrderedJson out = head_fields(job);
  out["sources"] = job.sources;
  const core::OrderedJson middle = middle_fields(job);
  for (auto field = middle.begin(); field != middle.end(); ++field)
    out[field.key()] = *field;
  if (!job.results.empty()) out["results"] = results_json(job.results);
  return out;
}

core::OrderedJson snapshot_transfer_jobs(TransferQueue& queue) {
  std::lock_guard lock(queue.mutex);
  core::OrderedJson list = core::OrderedJson::array();
  for (const auto& job : queue.jobs)
    list.push_back(write_transfer_job(job));
  return list;
}

void transfer_worker(TransferQueue& queue, fw::App& app) {
  while (auto job = take_next_job(queue)) {
    emit_transfer_update(app, *job);
    JobRun(app, queue, std::move(*job)).run();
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
  const TransferTotals totals = measure_sources(sources);
  job.op = std::move(op);
  job.sources_text = shared_text(sources_text(sources));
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
      note_end_locked(queue, *waiting);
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
  fw::Args args(inv);
  auto id = args.opt<std::uint64_t>("id");
  if (!args) return args.failure();
  auto& queue = inv.app->state<TransferQueue>();
  std::lock_guard lock(queue.mutex);
  // Only the jobs running now: a request made while none runs must not stop the next one, and a queued job
  // is stopped only by its own id.
  if (!id) {
    for (auto& job : queue.jobs)
      if (job.status == "running") job.stop->store(true);
    return nullptr;
  }
  TransferJob* job = find_job(queue, *id);
  if (!job) return nullptr;
  if (job->status == "running") {
    job->stop->store(true);
  } else if (job->status == "queued") {
    // Its worker finds it no longer queued and takes the next one.
    job->status = "canceled";
    emit_transfer_update(*inv.app, *job);
    note_end_locked(queue, *job);
    emit_transfer_list_locked(*inv.app, queue);
  }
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
