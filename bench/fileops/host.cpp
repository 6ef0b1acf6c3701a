// The host's own side of the file operations that bench/fileops/browser.mjs asks for through the page, each
// beside its command-line tool, in turns taken in alternation, warm cache: what the host spends with no page
// and no transport, so that the two together say where the time goes.
//   - many small files given one by one, moved by the transfer queue to /dev/shm (its worker, its events
//     delivered by the UI loop to a window), beside mv;
//   - a folder of as many files removed by delete_paths, beside rm -r;
//   - as many files given one by one to delete_paths, beside rm -f of the same names.
//   bench_fileops [FILES=20000] [TURNS=3] [PARENT=$TMPDIR or /tmp]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/common/queue_runner.hpp"
#include "bench/common/timing.hpp"
#include "files/removal.hpp"
#include "files/transfer_queue.hpp"
#include "framework/app.hpp"
#include "framework/runtime.hpp"
#include "framework/windows.hpp"

namespace {

using kelo::bench::best_ms;
using kelo::bench::QueueRunner;
using kelo::bench::run_shell;
namespace files = kelo::files;
namespace fw = kelo::fw;

std::vector<std::string> generate_flat(const std::string& root, int count) {
  std::filesystem::create_directories(root);
  const std::string block(2048, 'k');
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(root + "/f" + std::to_string(i) + ".txt");
    const int fd = ::open(paths.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    if (::write(fd, block.data(), block.size()) < 0) std::perror("write");
    ::close(fd);
  }
  ::sync();
  return paths;
}

struct Queue : QueueRunner {
  Queue() : QueueRunner("bench_fileops") {}
};

// The processor time (user and system) of this process, or of the tools it has waited for, in ms.
double cpu_ms(int who) {
  rusage use{};
  ::getrusage(who, &use);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(use.ru_utime) + ms(use.ru_stime);
}

// Wall time, and processor time beside it: the disk's waits weigh the same on both sides and move with the
// machine's load, the processor time a side spends is its own.
struct Pairs {
  std::vector<double> ours, theirs, ours_cpu, theirs_cpu;
  void take(const std::function<void()>& kelo, const std::function<void()>& tool) {
    double cpu = cpu_ms(RUSAGE_SELF);
    ours.push_back(best_ms(1, kelo));
    ours_cpu.push_back(cpu_ms(RUSAGE_SELF) - cpu);
    cpu = cpu_ms(RUSAGE_CHILDREN);
    theirs.push_back(best_ms(1, tool));
    theirs_cpu.push_back(cpu_ms(RUSAGE_CHILDREN) - cpu);
  }
  void print(const char* what, const char* tool) const {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i)
      ratios.push_back(ours[i] / theirs[i]);
    const auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    std::printf(
        "%-44s Kelo / %-5s = %.2f (%.2f-%.2f)   Kelo %8.1f ms   %-5s %8.1f ms   processor %.0f / %.0f ms\n",
        what, tool, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), median(ours), tool, median(theirs), median(ours_cpu),
        median(theirs_cpu));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int turns = argc > 2 ? std::atoi(argv[2]) : 3;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = (argc > 3 ? argv[3] : (tmp ? tmp : "/tmp")) + std::string("/kelo-bench-XXXXXX");
  char far_tmpl[] = "/dev/shm/kelo-bench-XXXXXX";
  if (!::mkdtemp(tmpl.data()) || !::mkdtemp(far_tmpl)) return 1;
  fw::set_ui_thread();
  const std::string root = tmpl;
  const std::string far = far_tmpl;
  Queue queue;
  Pairs move, folder, each;
  for (int turn = 0; turn < turns; ++turn) {
    const std::string n = std::to_string(turn);
    auto sources = generate_flat(root + "/move" + n, count);
    generate_flat(root + "/mv" + n, count);
    std::filesystem::create_directories(far + "/dest" + n);
    std::filesystem::create_directories(far + "/mv" + n);
    move.take([&] { queue.run(sources, far + "/dest" + n, "move"); },
              [&] { run_shell("cd '" + root + "/mv" + n + "' && mv -- * '" + far + "/mv" + n + "/'"); });
    std::error_code ec;
    std::filesystem::remove_all(far + "/dest" + n, ec);
    std::filesystem::remove_all(far + "/mv" + n, ec);

    generate_flat(root + "/tree" + n, count);
    generate_flat(root + "/rmtree" + n, count);
    folder.take(
        [&] {
          if (!files::delete_paths({root + "/tree" + n}).failed.empty())
            std::fprintf(stderr, "delete failed\n");
        },
        [&] { run_shell("rm -r -- '" + root + "/rmtree" + n + "'"); });

    const auto listed = generate_flat(root + "/flat" + n, count);
    generate_flat(root + "/rmflat" + n, count);
    each.take(
        [&] {
          if (!files::delete_paths(listed).failed.empty()) std::fprintf(stderr, "delete failed\n");
        },
        [&] { run_shell("cd '" + root + "/rmflat" + n + "' && rm -f -- *"); });
  }
  const std::string files_text = std::to_string(count) + " x 2 KiB";
  move.print((files_text + " moved to /dev/shm, queued").c_str(), "mv");
  folder.print(("a folder of " + files_text + " deleted").c_str(), "rm -r");
  each.print((files_text + " given one by one, deleted").c_str(), "rm -f");
  std::printf("(%zu frames reached the window)\n", queue.frames);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::remove_all(far, ec);
  return 0;
}
