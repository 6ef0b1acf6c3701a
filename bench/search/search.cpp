// search_files's walk beside `find -iname`, and calc_dir_sizes's walk beside `du -sb`, on one generated tree,
// in one run, warm cache.
//   bench_search [FOLDERS] [FILES_PER_FOLDER] [PARENT]   (defaults: 20000, 10, $TMPDIR or /tmp)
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
#include "files/dir_sizes.hpp"
#include "files/name_search.hpp"

namespace {

using kelo::bench::best_ms;
using kelo::bench::run_shell;

// Folders in a tree of fan-out 20 (at most 4 levels deep, within the search's depth), files of 100 bytes.
void generate(const std::string& root, int folders, int files_per_folder) {
  const std::string content(100, 'x');
  for (int f = 0; f < folders; ++f) {
    std::string dir = root;
    for (int n = f; n > 0; n /= 20)
      dir += "/d" + std::to_string(n % 20);
    dir += "/leaf" + std::to_string(f);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files_per_folder; ++i) {
      const std::string path = dir + "/File_" + std::to_string(i) + (i % 7 ? ".txt" : "_Needle.log");
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, content.data(), content.size());
        ::close(fd);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int per_folder = argc > 2 ? std::atoi(argv[2]) : 10;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = (argc > 3 ? argv[3] : (tmp ? tmp : "/tmp")) + std::string("/kelo-bench-XXXXXX");
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string root = tmpl;
  generate(root, folders, per_folder);
  run_shell("find '" + root + "' > /dev/null");  // warm the cache

  // A needle that matches few names, so that every tool walks the whole tree. The parallel tools are
  // measured only when installed (fd-find and gdu of Debian).
  const auto have = [](const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
  };
  std::size_t hits = 0;
  const double ours =
      best_ms(3, [&] { hits = kelo::files::search_names(root, "zzz_none", 2000, true).size(); });
  const double find = best_ms(3, [&] { run_shell("find '" + root + "' -iname '*zzz_none*' > /dev/null"); });
  std::printf("%5.2fx  search_files %9.1f ms (%zu hits)  vs  find -iname %9.1f ms\n", ours / find, ours, hits,
              find);
  if (have("fdfind")) {
    const double fd = best_ms(3, [&] {
      run_shell("fdfind --no-ignore --hidden --exclude '.*' -i zzz_none '" + root + "' > /dev/null");
    });
    std::printf("%5.2fx  fd (parallel) %8.1f ms  vs  find -iname %9.1f ms\n", fd / find, fd, find);
  }

  kelo::files::DirSize size;
  const double sizes = best_ms(3, [&] {
    size = kelo::files::dir_size_walk(root, [] { return false; }).value_or(kelo::files::DirSize{});
  });
  const double du = best_ms(3, [&] { run_shell("du -sb '" + root + "' > /dev/null"); });
  std::printf("%5.2fx  calc_dir_sizes %7.1f ms (%llu files)  vs  du -sb %9.1f ms\n", sizes / du, sizes,
              static_cast<unsigned long long>(size.file_count), du);
  if (have("gdu")) {
    const double gdu = best_ms(3, [&] { run_shell("gdu -n -p -s '" + root + "' > /dev/null"); });
    std::printf("%5.2fx  gdu (parallel) %7.1f ms  vs  du -sb %9.1f ms\n", gdu / du, gdu, du);
  }

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
