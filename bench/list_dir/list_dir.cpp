// list_dir on a folder of many files beside `ls -f` and `find -printf`, in one run, warm cache.
//   bench_list_dir [COUNT] [PARENT]   (defaults: 100000, $TMPDIR or /tmp)
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/timing.hpp"
#include "core/json.hpp"
#include "framework/ipc.hpp"
#include "host/command_table.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kelo::bench::best_ms;
using kelo::bench::run_shell;

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = argc > 2 ? argv[2] : (tmp ? tmp : "/tmp");
  std::string tmpl = base + "/kelo-bench-XXXXXX";
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  for (int i = 0; i < count; ++i) {
    // Mixed names so that the sort has work: varying case, a few non-ASCII, a tenth of them folders.
    std::string name =
        (i % 3 ? "File_" : "file_") + std::to_string((i * 7919) % count) + (i % 50 ? ".txt" : "é.TXT");
    const std::string path = dir + "/" + name;
    if (i % 10 == 0) {
      std::filesystem::create_directory(path);
    } else {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
  }

  const kelo::fw::Command* list_dir = kelo::host::find_command("list_dir");
  if (!list_dir) return 1;
  std::size_t answer_bytes = 0, entries = 0;
  double body_ms = 0;
  const double total_ms = best_ms(5, [&] {
    kelo::fw::Invocation inv;
    inv.command = "list_dir";
    inv.args = {{"path", dir}, {"showHidden", false}};
    const auto start = Clock::now();
    auto result = list_dir->body(inv);
    body_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // What the answer frame carries: the compact JSON text of the value.
    const std::string text = kelo::core::to_compact_json(*result);
    answer_bytes = text.size();
    entries = result->size();
  });
  const double ls_ms = best_ms(5, [&] { run_shell("ls -f '" + dir + "' >/dev/null"); });
  const double find_ms =
      best_ms(5, [&] { run_shell("find '" + dir + "' -maxdepth 1 -printf '%s %T@ %y %p\\n' >/dev/null"); });

  std::printf("entries          %zu\n", entries);
  std::printf("list_dir         %8.1f ms (records %.1f ms, JSON %.1f ms of the last run)\n", total_ms,
              body_ms, total_ms - body_ms);
  std::printf("answer size      %8.1f MiB\n", static_cast<double>(answer_bytes) / (1024.0 * 1024.0));
  std::printf("ls -f            %8.1f ms\n", ls_ms);
  std::printf("find -printf     %8.1f ms\n", find_ms);
  std::printf("list_dir / find  %8.2f\n", total_ms / find_ms);
  std::filesystem::remove_all(dir);
  return 0;
}
