// Thumbnails of many large JPEGs at 128 px with a cold cache: Kelo's get_thumbnail beside the image
// library's own thumbnailer (in process, one picture at a time like Kelo) and the `vipsthumbnail` tool when
// it is installed. Usage: bench_thumbnails [--count N] [--keep]  (default 1000 pictures of 4000 × 3000)
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/ipc.hpp"
#include "shell/image_commands.hpp"
#include "shell/thumbnail_state.hpp"
#include "shell/vips_runtime.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The JPEGs are 4000 × 3000; kSize is the side of the square box a thumbnail must fit, so these
// come out at 128 × 96.
constexpr int kWidth = 4000, kHeight = 3000, kSize = 128;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A smooth picture with some detail, so that the files have a photo's size rather than noise's.
void write_picture(const fs::path& path, int seed) {
  // The vips calls only link a pipeline; the pixels are computed when vips_jpegsave pulls them.
  // Every call hands back a reference that this function owns.
  VipsImage *xy = nullptr, *x = nullptr, *y = nullptr, *r = nullptr, *g = nullptr, *sum = nullptr,
            *b = nullptr;
  VipsImage *bands = nullptr, *rgb = nullptr, *typed = nullptr;
  vips_xyz(&xy, kWidth, kHeight, nullptr);
  vips_extract_band(xy, &x, 0, nullptr);
  vips_extract_band(xy, &y, 1, nullptr);
  // Red rises from left to right, starting at seed % 64, so neighbouring pictures differ: picture
  // 70 starts at 6. Values above 255 at the right edge are clipped by the cast to UCHAR below.
  vips_linear1(x, &r, 255.0 / kWidth, seed % 64, nullptr);
  vips_linear1(y, &g, 255.0 / kHeight, 0, nullptr);
  vips_add(x, y, &sum, nullptr);
  // Blue repeats diagonally every 256 steps: x = 200, y = 100 gives 300, hence 44.
  vips_remainder_const1(sum, &b, 256, nullptr);
  VipsImage* in[3] = {r, g, b};
  vips_bandjoin(in, &bands, 3, nullptr);
  vips_cast(bands, &rgb, VIPS_FORMAT_UCHAR, nullptr);
  vips_copy(rgb, &typed, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
  // A picture that cannot be written ends the whole program, because every run below needs the
  // full set.
  if (!typed || vips_jpegsave(typed, path.c_str(), "Q", 85, nullptr) != 0) {
    std::fprintf(stderr, "%s\n", kelo::shell::take_vips_error("jpegsave failed").c_str());
    std::exit(1);
  }
  for (VipsImage* image : {xy, x, y, r, g, sum, b, bands, rgb, typed})
    g_object_unref(image);
}

// Threads draw indices from one shared counter, so each index goes to exactly one thread and slow
// items do not hold up a fixed share. Returns once all threads are joined. The body runs
// concurrently and must not throw: an exception leaving a std::thread ends the process.
void parallel_for(int count, const std::function<void(int)>& body) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  // hardware_concurrency may return 0 when the number is unknown; one thread still runs then.
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    threads.emplace_back([&] {
      // With count 3 the threads share out 0, 1 and 2; each then draws one number of 3 or more and
      // stops.
      for (int i; (i = next++) < count;)
        body(i);
    });
  for (auto& t : threads)
    t.join();
}

fs::path fresh_dir(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Calls the command handler directly, without a window or IPC. Each run has its own App, its own
// state and an emptied cache folder, all prepared before the clock starts.
double run_kelo(const std::vector<fs::path>& pictures, const fs::path& cache, bool parallel) {
  kelo::fw::App app;
  auto state = std::make_shared<kelo::shell::ThumbnailState>();
  state->dir = fresh_dir(cache);
  app.manage(state);
  // Atomic because the parallel run counts from several threads.
  std::atomic<int> failures{0};
  auto one = [&](int i) {
    kelo::fw::Invocation inv;
    inv.app = &app;
    inv.command = "get_thumbnail";
    inv.args = {{"source", pictures[i].string()}, {"modifiedMs", 0}, {"size", kSize}};
    auto result = kelo::shell::cmd_get_thumbnail(inv);
    // A result served from the cache counts as a failure too: it would mean that no thumbnail was
    // made in the measured time.
    if (!result || (*result)["cached"] != false) ++failures;
  };
  const auto start = Clock::now();
  if (parallel) {
    parallel_for(static_cast<int>(pictures.size()), one);
  } else {
    for (int i = 0; i < static_cast<int>(pictures.size()); ++i)
      one(i);
  }
  const double elapsed = seconds_since(start);
  if (failures) std::fprintf(stderr, "kelo: %d thumbnails failed\n", failures.load());
  return elapsed;
}

// One picture after another on the calling thread. The time has to include the PNG save, since the
// lazy pipeline does much of its decoding and shrinking only there. A failed picture is reported
// and the loop goes on.
double run_library(const std::vector<fs::path>& pictures, const fs::path& out) {
  fresh_dir(out);
  const auto start = Clock::now();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    VipsImage* thumb = nullptr;
    if (vips_thumbnail(pictures[i].c_str(), &thumb, kSize, "height", kSize, nullptr) != 0 ||
        vips_pngsave(thumb, (out / (std::to_string(i) + ".png")).c_str(), "compression", 1, nullptr) != 0) {
      std::fprintf(stderr, "%s\n", kelo::shell::take_vips_error("vips_thumbnail failed").c_str());
    }
    if (thumb) g_object_unref(thumb);
  }
  return seconds_since(start);
}

bool tool_installed() {
  return std::system("command -v vipsthumbnail >/dev/null 2>&1") == 0;
}

// One process gets all pictures, so its start-up is paid once and is part of the time.
double run_tool(const std::vector<fs::path>& pictures, const fs::path& out) {
  fresh_dir(out);
  std::vector<std::string> argv = {"vipsthumbnail", "-s", std::to_string(kSize), "-o",
                                   (out / "%s.png[compression=1]").string()};
  for (const auto& p : pictures)
    argv.push_back(p.string());
  // These pointers lead into the strings of argv, which must not change until execvp has run.
  std::vector<char*> raw;
  for (auto& a : argv)
    raw.push_back(a.data());
  raw.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(raw[0], raw.data());
    // _exit rather than exit: the child must not flush its copy of the parent's output buffers or
    // run the parent's exit handlers.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 1000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--count" && i + 1 < argc) count = std::atoi(argv[++i]);
    if (arg == "--keep") keep = true;
  }
  kelo::shell::ensure_vips();
  // A fixed path, so pictures left by --keep are found again by the next run and not generated
  // anew.
  const fs::path root = fs::temp_directory_path() / "kelo-bench-thumbnails";
  const fs::path source_dir = root / "pictures";
  fs::create_directories(source_dir);

  std::vector<fs::path> pictures;
  for (int i = 0; i < count; ++i)
    pictures.push_back(source_dir / ("picture-" + std::to_string(i) + ".jpg"));
  const auto generation = Clock::now();
  parallel_for(count, [&](int i) {
    if (!fs::exists(pictures[i])) write_picture(pictures[i], i);
  });
  std::printf("%d pictures of %dx%d ready in %.1f s (%s)\n", count, kWidth, kHeight,
              seconds_since(generation), source_dir.c_str());

  // The runs follow one another, so they do not compete for cores. Both Kelo runs name the same
  // cache folder; run_kelo empties it each time, so the second starts cold as well.
  const double library = run_library(pictures, root / "library");
  const double kelo_seq = run_kelo(pictures, root / "kelo-cache", false);
  const double kelo_par = run_kelo(pictures, root / "kelo-cache", true);
  std::printf("%-44s %8.2f s  %7.2f ms/picture\n", "vips_thumbnail in process, one at a time", library,
              1000 * library / count);
  if (tool_installed()) {
    const double tool = run_tool(pictures, root / "tool");
    std::printf("%-44s %8.2f s  %7.2f ms/picture\n", "vipsthumbnail", tool, 1000 * tool / count);
    // Below 1 Kelo is faster: 3 s against 4 s prints 0.75x.
    std::printf("kelo one at a time / vipsthumbnail: %.2fx\n", kelo_seq / tool);
  } else {
    std::printf("%-44s %s\n", "vipsthumbnail", "not installed (Debian package libvips-tools)");
  }
  std::printf("%-44s %8.2f s  %7.2f ms/picture\n", "kelo get_thumbnail, one at a time", kelo_seq,
              1000 * kelo_seq / count);
  std::printf("%-44s %8.2f s  %7.2f ms/picture\n", "kelo get_thumbnail, all cores", kelo_par,
              1000 * kelo_par / count);
  std::printf("kelo one at a time / vips_thumbnail: %.2fx\n", kelo_seq / library);
  if (!keep) fs::remove_all(root);
  return 0;
}
