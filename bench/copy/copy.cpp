// Queued copies beside the tools: a tree of many small files and a few large ones beside `cp -r`, as many
// small files given one by one (a whole folder selected and pasted) beside `cp -- src/* dest/`, and one
// large file beside `cp`, in one run, warm cache. Each copy goes through the transfer queue as a page's paste
// does: its worker thread, its progress events, the frames delivered by the UI loop to a window. Then, when
// /dev/shm is another file system, the same small files moved there by move_paths, given in one call and one
// call each, beside `mv -- src/* dest/`.
//   bench_copy [SMALL_FILES] [LARGE_FILES] [SINGLE_MIB] [PARENT]
//   (defaults: 20000, 8, 512, $TMPDIR or /tmp)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/common/queue_runner.hpp"
#include "bench/common/timing.hpp"
#include "files/copy_move.hpp"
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
void generate_tree(const std::string& root, int small, int large) {
  for (int i = 0; i < small; ++i) {
    const std::string dir = root + "/d" + std::to_string(i / 100);
    std::filesystem::create_directories(dir);
    write_file(dir + "/f" + std::to_string(i) + ".txt", 2048);
  }
  std::filesystem::create_directories(root + "/large");
  for (int i = 0; i < large; ++i)
    write_file(root + "/large/big" + std::to_string(i) + ".bin", 32u << 20);
}

// Small files of 2 KiB side by side in one folder; answers their paths.
std::vector<std::string> generate_flat(const std::string& root, int count) {
  std::filesystem::create_directories(root);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(root + "/f" + std::to_string(i) + ".txt");
    write_file(paths.back(), 2048);
  }
  return paths;
}

struct QueuedCopies : QueueRunner {
  QueuedCopies() : QueueRunner("bench_copy") {}

  void copy(std::vector<std::string> sources, const std::string& dest_dir) {
    job_frames = run(std::move(sources), dest_dir, "copy");
  }

  std::size_t job_frames = 0;  // of the last copy
};

// Dirty pages of one run written back during the next would be charged to whoever runs then.
void settle() {
  ::sync();
}

void report(const char* what, const char* tool, double ours, double theirs) {
  std::printf("%-44s queue / %-5s = %.2f   queue %8.1f ms   %-5s %8.1f ms\n", what, tool, ours / theirs, ours,
              tool, theirs);
}

bool same_file_system(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// move_paths of `count` small files from under root to a folder of /dev/shm: in one call, in one call each
// (each item alone, as before many items were copied together), and `mv`. Each turn moves files of its own.
void move_across(const std::string& root, int count) {
  char far_tmpl[] = "/dev/shm/kelo-bench-XXXXXX";
  if (!::mkdtemp(far_tmpl)) return;
  const std::string far = far_tmpl;
  double together = 1e300, each = 1e300, mv = 1e300;
  std::string failure;
  int round = 0;
  const auto fresh = [&](std::vector<std::string>& sources) {
    const std::string n = std::to_string(round++);
    sources = generate_flat(root + "/move" + n, count);
    const std::string dest = far + "/dest" + n;
    std::filesystem::create_directories(dest);
    settle();
    return dest;
  };
  for (int turn = 0; turn < 3; ++turn) {
    std::vector<std::string> sources;
    std::string dest = fresh(sources);
    together = std::min(together, best_ms(1, [&] {
                          if (auto moved = files::move_paths(sources, dest); !moved) failure = moved.error();
                        }));
    dest = fresh(sources);
    each = std::min(each, best_ms(1, [&] {
                      for (const auto& source : sources)
                        if (auto moved = files::move_paths({source}, dest); !moved) failure = moved.error();
                    }));
    dest = fresh(sources);
    const std::string from = std::filesystem::path(sources.front()).parent_path().string();
    mv = std::min(mv, best_ms(1, [&] { run_shell("mv -- '" + from + "'/* '" + dest + "/'"); }));
    std::error_code ec;
    std::filesystem::remove_all(far, ec);
    std::filesystem::create_directories(far, ec);
  }
  std::error_code ec;
  std::filesystem::remove_all(far, ec);
  if (!failure.empty()) std::fprintf(stderr, "move_paths failed: %s\n", failure.c_str());
  const std::string label = std::to_string(count) + " x 2 KiB moved to /dev/shm";
  std::printf("%-44s move_paths / mv = %.2f   one call   %8.1f ms   mv    %8.1f ms\n", label.c_str(),
              together / mv, together, mv);
  std::printf("%-44s move_paths / mv = %.2f   one each   %8.1f ms\n", "", each / mv, each);
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int large = argc > 2 ? std::atoi(argv[2]) : 8;
  const int single_mib = argc > 3 ? std::atoi(argv[3]) : 512;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = (argc > 4 ? argv[4] : (tmp ? tmp : "/tmp")) + std::string("/kelo-bench-XXXXXX");
  if (!::mkdtemp(tmpl.data())) return 1;
  fw::set_ui_thread();
  const std::string root = tmpl;
  const std::string tree = root + "/source/tree";
  const std::string single = root + "/single/one.bin";
  const std::string flat = root + "/source/flat";
  generate_tree(tree, small, large);
  const auto flat_files = generate_flat(flat, small);
  std::filesystem::create_directories(root + "/single");
  write_file(single, static_cast<std::size_t>(single_mib) << 20);
  run_shell("find '" + root + "/source' '" + root + "/single' -type f -exec cat {} + > /dev/null");  // warm

  QueuedCopies queued;
  int round = 0;
  const auto fresh = [&] {
    const std::string dir = root + "/copy" + std::to_string(round++);
    std::filesystem::create_directories(dir);
    settle();
    return dir;
  };
  // Turns taken in alternation, so that neither side always meets the page cache in the same state.
  double ours_tree = 1e300, cp_tree = 1e300, ours_flat = 1e300, cp_flat = 1e300, ours_one = 1e300,
         cp_one = 1e300;
  std::size_t flat_frames = 0;
  constexpr int kRounds = 6;
  for (int turn = 0; turn < 3; ++turn) {
    std::string dir = fresh();
    ours_tree = std::min(ours_tree, best_ms(1, [&] { queued.copy({tree}, dir); }));
    dir = fresh();
    cp_tree = std::min(cp_tree, best_ms(1, [&] { run_shell("cp -r '" + tree + "' '" + dir + "/'"); }));
    dir = fresh();
    ours_flat = std::min(ours_flat, best_ms(1, [&] { queued.copy(flat_files, dir); }));
    flat_frames = queued.job_frames;
    dir = fresh();
    cp_flat = std::min(cp_flat, best_ms(1, [&] { run_shell("cp -- '" + flat + "'/* '" + dir + "/'"); }));
    dir = fresh();
    ours_one = std::min(ours_one, best_ms(1, [&] { queued.copy({single}, dir); }));
    dir = fresh();
    cp_one = std::min(cp_one, best_ms(1, [&] { run_shell("cp '" + single + "' '" + dir + "/'"); }));
    std::error_code ec;
    for (int r = round - kRounds; r < round; ++r)
      std::filesystem::remove_all(root + "/copy" + std::to_string(r), ec);
  }

  const std::string tree_label =
      "tree of " + std::to_string(small) + " x 2 KiB and " + std::to_string(large) + " x 32 MiB";
  const std::string flat_label = std::to_string(small) + " x 2 KiB given one by one";
  const std::string one_label = "one file of " + std::to_string(single_mib) + " MiB";
  report(tree_label.c_str(), "cp -r", ours_tree, cp_tree);
  report(flat_label.c_str(), "cp", ours_flat, cp_flat);
  report(one_label.c_str(), "cp", ours_one, cp_one);
  std::printf("(%zu frames reached the window, %zu of them for the last copy of the files one by one)\n",
              queued.frames, flat_frames);
  if (!same_file_system(root, "/dev/shm")) move_across(root, small);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
