// Copying a tree of many small files and a few large ones with the file operations' copy, beside `cp -r`, in
// one run, warm cache.
//   bench_copy [SMALL_FILES] [LARGE_FILES] [PARENT]   (defaults: 20000, 8, $TMPDIR or /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/timing.hpp"
#include "files/copy_move.hpp"

namespace {

using kelo::bench::best_ms;
using kelo::bench::run_shell;

void write_file(const std::string& path, std::size_t size) {
  const std::string chunk(1 << 16, 'k');
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    if (::write(fd, chunk.data(), n) < 0) break;
    left -= n;
  }
  ::close(fd);
}

// Small files of 2 KiB in folders of 100, and large files of 32 MiB.
void generate(const std::string& root, int small, int large) {
  for (int i = 0; i < small; ++i) {
    const std::string dir = root + "/d" + std::to_string(i / 100);
    std::filesystem::create_directories(dir);
    write_file(dir + "/f" + std::to_string(i) + ".txt", 2048);
  }
  std::filesystem::create_directories(root + "/large");
  for (int i = 0; i < large; ++i)
    write_file(root + "/large/big" + std::to_string(i) + ".bin", 32u << 20);
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int large = argc > 2 ? std::atoi(argv[2]) : 8;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = (argc > 3 ? argv[3] : (tmp ? tmp : "/tmp")) + std::string("/kelo-bench-XXXXXX");
  if (!::mkdtemp(tmpl.data())) return 1;
  const std::string root = tmpl;
  const std::string source = root + "/source";
  generate(source, small, large);
  run_shell("cat $(find '" + source + "' -type f) > /dev/null 2>&1");  // warm the cache

  int round = 0;
  const auto fresh = [&] { return root + "/copy" + std::to_string(round++); };
  const double ours = best_ms(3, [&] {
    if (auto done = kelo::files::copy_item(source, fresh()); !done)
      std::fprintf(stderr, "%s\n", done.error().c_str());
  });
  const double cp = best_ms(3, [&] { run_shell("cp -r '" + source + "' '" + fresh() + "'"); });

  std::printf("copy of %d small and %d large files\n", small, large);
  std::printf("  copy_item  %8.1f ms\n", ours);
  std::printf("  cp -r      %8.1f ms  (copy_item / cp = %.2f)\n", cp, ours / cp);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
