// list_dir on a folder of many files beside `ls -f` and `find -printf`, in one run, warm cache; the
// round trip through the page bridge is in bench/ipc.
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
#include "files/entry.hpp"
#include "files/listing.hpp"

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

  // The listing and its answer text as list_dir writes them, beside the JSON value it built before.
  std::size_t answer_bytes = 0, entries = 0;
  double records_ms = 0;
  const double direct_ms = best_ms(5, [&] {
    const auto start = Clock::now();
    auto listed = kelo::files::list_folder(dir, false);
    records_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::string text;
    kelo::files::append_fs_entries(text, *listed);
    answer_bytes = text.size();
    entries = listed->size();
  });
  const double tree_ms = best_ms(5, [&] {
    auto listed = kelo::files::list_folder(dir, false);
    const std::string text = kelo::core::to_compact_json(kelo::files::write_fs_entries(std::move(*listed)));
    if (text.size() != answer_bytes) std::fprintf(stderr, "the two answers differ in size\n");
  });
  const double ls_ms = best_ms(5, [&] { run_shell("ls -f '" + dir + "' >/dev/null"); });
  const double find_ms =
      best_ms(5, [&] { run_shell("find '" + dir + "' -maxdepth 1 -printf '%s %T@ %y %p\\n' >/dev/null"); });

  std::printf("entries %zu, answer %.1f MiB (%.0f bytes an entry)\n", entries,
              static_cast<double>(answer_bytes) / (1024.0 * 1024.0),
              static_cast<double>(answer_bytes) / static_cast<double>(std::max<std::size_t>(entries, 1)));
  std::printf("%5.2fx  list_dir %8.1f ms (records %.1f ms)  vs  find -printf %8.1f ms\n", direct_ms / find_ms,
              direct_ms, records_ms, find_ms);
  std::printf("%5.2fx  list_dir %8.1f ms  vs  ls -f %8.1f ms\n", direct_ms / ls_ms, direct_ms, ls_ms);
  std::printf("%5.2fx  text written directly %8.1f ms  vs  through a JSON value %8.1f ms\n",
              direct_ms / tree_ms, direct_ms, tree_ms);
  std::filesystem::remove_all(dir);
  return 0;
}
