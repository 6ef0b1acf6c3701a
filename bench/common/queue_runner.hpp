#pragma once
// A transfer queue behind a window that counts the frames it is sent, and one job run to its end on the UI
// loop, as the benchmarks of queued work drive it.
#include <glib.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "files/transfer_queue.hpp"
#include "framework/app.hpp"
#include "framework/windows.hpp"

namespace kelo::bench {

struct QueueRunner {
  fw::App app;
  std::shared_ptr<files::TransferQueue> queue = std::make_shared<files::TransferQueue>();
  std::size_t frames = 0;

  explicit QueueRunner(const char* program) {
    app.args = {program};
    auto window = app.windows().create({.label = "main", .url = "index.html", .title = "Kelo"});
    window->set_page_sink([this](const std::string&) { ++frames; });
  }

  std::string status_of(std::uint64_t id) {
    std::lock_guard lock(queue->mutex);
    for (const auto& job : queue->jobs)
      if (job.id == id) return job.status;
    return "";
  }

  // Enqueues and runs the UI loop until the job has ended and its frames have reached the window; the
  // frames it took. The job is then closed, as a user closes it in the transfer centre, so that the list
  // later jobs send does not carry it.
  std::size_t run(std::vector<std::string> sources, const std::string& dest_dir, const char* op) {
    const std::size_t frames_before = frames;
    const auto id = files::enqueue_transfer(app, *queue, std::move(sources), dest_dir, op, "rename");
    for (;;) {
      const std::string status = status_of(id);
      if (status == "done" || status == "canceled" || status == "error") break;
      g_main_context_iteration(nullptr, TRUE);
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (status_of(id) != "done")
      std::fprintf(stderr, "job %llu ended %s\n", static_cast<unsigned long long>(id), status_of(id).c_str());
    std::lock_guard lock(queue->mutex);
    std::erase_if(queue->jobs, [&](const files::TransferJob& job) { return job.id == id; });
    return frames - frames_before;
  }
};

}  // namespace kelo::bench
