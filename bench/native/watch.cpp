// The screen side of bench/native/run.sh: starts one program on an X display and times, from the outside and
// the same way for every program, what a user sees of it:
//   rows    launch until a file list shows (8 or more evenly spaced lines of text in one screen column)
//   window  launch until anything is drawn, and the colour most of that first frame has
//   rss     the resident memory of its process tree once the list has settled, and of its web process
//   click   a click on a row until that row's pixels change (the selection is drawn)
//   end     the End key until the list first changes (the last rows drawn), and until it stops changing
//           (what is drawn after the rows, such as icons, settled)
//   fps     distinct pictures of the list per second while the mouse wheel scrolls it for three seconds
// With --icons the program shows a view of pictures, which has no rows to find: launch until the screen has
// been still for 1.5 s (the first pictures drawn), then the End key until the screen first changes and until
// it is still again (the last pictures drawn), and nothing else.
// Prints one JSON object. Usage: bench_native [--rows-only | --icons] -- COMMAND [ARGS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void sleep_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Captures of the root window through shared memory: a few milliseconds for the whole screen.
class Capture {
 public:
  explicit Capture(Display* d) : d_(d) {
    const int s = DefaultScreen(d);
    w_ = DisplayWidth(d, s);
    h_ = DisplayHeight(d, s);
    image_ = XShmCreateImage(d, DefaultVisual(d, s), static_cast<unsigned>(DefaultDepth(d, s)), ZPixmap,
                             nullptr, &shm_, static_cast<unsigned>(w_), static_cast<unsigned>(h_));
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * h_, IPC_CREAT | 0600);
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    XShmAttach(d, &shm_);
    shmctl(shm_.shmid, IPC_RMID, nullptr);
  }
  ~Capture() {
    XShmDetach(d_, &shm_);
    shmdt(shm_.shmaddr);
  }
  int width() const { return w_; }
  int height() const { return h_; }

  // The pixels of r (the whole screen when empty) as 0xRRGGBB values.
  std::vector<std::uint32_t> grab(Rect r = {}) {
    if (r.w == 0) r = {0, 0, w_, h_};
    XShmGetImage(d_, DefaultRootWindow(d_), image_, 0, 0, AllPlanes);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(r.w) * r.h);
    for (int y = 0; y < r.h; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(image_->data + (r.y + y) * image_->bytes_per_line);
      for (int x = 0; x < r.w; ++x)
        out[static_cast<std::size_t>(y) * r.w + x] = row[r.x + x] & 0xFFFFFF;
    }
    return out;
  }

 private:
  Display* d_;
  int w_ = 0, h_ = 0;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
};

int luma(std::uint32_t p) {
  return static_cast<int>((((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10);
}

// A file list, seen in one vertical strip of the screen: rows of text at an even spacing.
struct ListSight {
  int rows = 0;     // the longest run of evenly spaced lines of text
  Rect area;        // the strip, from the run's first to its last line
  int pitch = 0;    // the spacing of those lines
  int first_y = 0;  // the centre of the run's first line
};

ListSight find_list(const std::vector<std::uint32_t>& px, int w, int h) {
  constexpr int kStrip = 200;
  ListSight best;
  for (int x0 = 0; x0 + kStrip <= w; x0 += kStrip / 2) {
    // A line of pixels is text when enough of it stands out from its own most common shade.
    std::vector<bool> text(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
      int histogram[32] = {};
      const std::uint32_t* row = &px[static_cast<std::size_t>(y) * w + x0];
      for (int x = 0; x < kStrip; ++x)
        ++histogram[luma(row[x]) / 8];
      const int mode = static_cast<int>(std::max_element(histogram, histogram + 32) - histogram) * 8 + 4;
      int ink = 0;
      for (int x = 0; x < kStrip; ++x)
        ink += std::abs(luma(row[x]) - mode) > 60;
      text[y] = ink >= 10 && ink <= kStrip / 2;
    }
    std::vector<int> centres;
    for (int y = 0; y < h;) {
      if (!text[y]) {
        ++y;
        continue;
      }
      int end = y;
      while (end < h && text[end])
        ++end;
      if (end - y >= 4 && end - y <= 24) centres.push_back((y + end) / 2);
      y = end;
    }
    for (std::size_t i = 0; i + 1 < centres.size(); ++i) {
      const int pitch = centres[i + 1] - centres[i];
      if (pitch < 14 || pitch > 40) continue;
      std::size_t k = i + 1;
      while (k + 1 < centres.size() && std::abs(centres[k + 1] - centres[k] - pitch) <= 2)
        ++k;
      const int rows = static_cast<int>(k - i + 1);
      if (rows > best.rows) {
        best.rows = rows;
        best.pitch = pitch;
        best.first_y = centres[i];
        best.area = {x0, centres[i] - pitch / 2, kStrip, centres[k] - centres[i] + pitch};
      }
    }
  }
  return best;
}

std::size_t differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    n += a[i] != b[i];
  return n;
}

// The colour that most of the changed pixels took: what a window shows in its first frame.
std::uint32_t most_common_change(const std::vector<std::uint32_t>& now,
                                 const std::vector<std::uint32_t>& before) {
  std::map<std::uint32_t, std::size_t> counts;
  for (std::size_t i = 0; i < now.size() && i < before.size(); i += 7)
    if (now[i] != before[i]) ++counts[now[i]];
  std::uint32_t best = 0;
  std::size_t most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) best = colour, most = n;
  return best;
}

// Resident memory of pid and every process below it, and of the web process among them, in MiB.
std::pair<double, double> tree_rss(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, std::string> name;
  std::map<pid_t, double> rss;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename();
    if (id.empty() || !std::isdigit(static_cast<unsigned char>(id[0]))) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    const pid_t pid = std::atoi(id.c_str());
    while (std::getline(status, line)) {
      if (line.starts_with("Name:")) name[pid] = line.substr(6);
      if (line.starts_with("PPid:")) parent[pid] = std::atoi(line.c_str() + 5);
      if (line.starts_with("VmRSS:")) rss[pid] = std::atof(line.c_str() + 6) / 1024.0;
    }
  }
  double total = 0, web = 0;
  for (const auto& [pid, kb] : rss) {
    pid_t p = pid;
    while (p > 1 && p != root)
      p = parent.count(p) ? parent[p] : 0;
    if (p != root) continue;
    total += kb;
    if (name[pid].find("WebProces") != std::string::npos) web += kb;
  }
  return {total, web};
}

// Waits until the pixels of r stay the same for quiet_ms; answers when they last changed (ms since t0), or
// nothing after limit_ms.
// first_change, when given, receives when they first changed.
std::optional<double> settle(Capture& screen, Rect r, Clock::time_point t0, int quiet_ms, int limit_ms,
                             double* first_change = nullptr) {
  auto last = screen.grab(r);
  double changed = 0;
  auto quiet_since = Clock::now();
  while (ms_since(t0) < limit_ms) {
    sleep_ms(2);
    auto now = screen.grab(r);
    if (differing(now, last) > 0) {
      changed = ms_since(t0);
      if (first_change && *first_change < 0) *first_change = changed;
      last = std::move(now);
      quiet_since = Clock::now();
    } else if (ms_since(quiet_since) >= quiet_ms) {
      return changed;
    }
  }
  return std::nullopt;
}

void move_pointer(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  XFlush(d);
}

void press_button(Display* d, unsigned button) {
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XFlush(d);
}

void press_key(Display* d, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

void end_program(pid_t child) {
  kill(-child, SIGTERM);
  for (int i = 0; i < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
    sleep_ms(100);
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// The --icons run: the view is drawn once the screen has been still for a while; End is timed over the
// screen.
bool watch_icons(Display* d, Capture& screen, const std::vector<std::uint32_t>& blank, pid_t child,
                 Clock::time_point t0) {
  const Rect whole{0, 0, screen.width(), screen.height()};
  std::optional<double> window_ms;
  while (ms_since(t0) < 120000 && !window_ms) {
    if (differing(screen.grab(), blank) > blank.size() / 20) window_ms = ms_since(t0);
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    sleep_ms(5);
  }
  std::optional<double> drawn_ms;
  if (window_ms) {
    move_pointer(d, 0, screen.height() - 1);
    drawn_ms = settle(screen, whole, t0, 1500, 60000);
  }
  std::printf("{\"window_ms\": %.0f, \"drawn_ms\": %.0f", window_ms.value_or(-1), drawn_ms.value_or(-1));
  if (drawn_ms) {
    const auto t = Clock::now();
    press_key(d, XK_End);
    double end_first = -1;
    const auto end_settled = settle(screen, whole, t, 600, 20000, &end_first);
    std::printf(", \"end_ms\": %.0f, \"end_settled_ms\": %.0f", end_first, end_settled.value_or(-1));
  }
  std::printf("}\n");
  std::fflush(stdout);
  end_program(child);
  return drawn_ms.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  bool rows_only = false;
  bool icons = false;
  int first = 1;
  for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
    if (std::strcmp(argv[first], "--rows-only") == 0) rows_only = true;
    if (std::strcmp(argv[first], "--icons") == 0) icons = true;
  }
  if (first + 1 >= argc) {
    std::fprintf(stderr, "usage: bench_native [--rows-only | --icons] -- COMMAND [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  auto owned_screen = std::make_unique<Capture>(d);
  Capture& screen = *owned_screen;
  const auto blank = screen.grab();

  const auto t0 = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    dup2(2, 1);  // the program's own talk goes with the errors, never into the figures

    execvp(argv[first + 1], argv + first + 1);
    _exit(127);
  }
  setpgid(child, child);

  if (icons) return watch_icons(d, screen, blank, child, t0) ? 0 : 1;

  std::optional<double> window_ms, rows_ms;
  std::uint32_t first_colour = 0;
  ListSight list;
  while (ms_since(t0) < 120000) {
    const auto px = screen.grab();
    if (!window_ms && differing(px, blank) > px.size() / 20) {
      window_ms = ms_since(t0);
      first_colour = most_common_change(px, blank);
    }
    list = find_list(px, screen.width(), screen.height());
    if (list.rows >= 8) {
      rows_ms = ms_since(t0);
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    sleep_ms(5);
  }

  std::printf("{\"window_ms\": %.0f, \"first_colour\": \"#%06x\", \"rows_ms\": %.0f", window_ms.value_or(-1),
              first_colour, rows_ms.value_or(-1));
  if (rows_ms && !rows_only) {
    // The list as it stands once the program has finished loading.
    settle(screen, {0, 0, screen.width(), screen.height()}, Clock::now(), 1000, 30000);
    list = find_list(screen.grab(), screen.width(), screen.height());
    const auto [rss, web] = tree_rss(child);
    std::printf(", \"rss_mib\": %.0f, \"web_rss_mib\": %.0f", rss, web);

    // A click on the fourth row, with the pointer resting there first so that a hover is not counted.
    const Rect row{list.area.x, list.first_y + 3 * list.pitch - list.pitch / 2, list.area.w, list.pitch};
    move_pointer(d, row.x + row.w / 2, row.y + row.h / 2);
    settle(screen, list.area, Clock::now(), 300, 3000);
    const auto before = screen.grab(row);
    auto t = Clock::now();
    press_button(d, Button1);
    std::optional<double> click_ms;
    while (ms_since(t) < 5000) {
      if (differing(screen.grab(row), before) > before.size() / 5) {
        click_ms = ms_since(t);
        break;
      }
      sleep_ms(2);
    }
    std::printf(", \"click_ms\": %.0f", click_ms.value_or(-1));
    // The pointer leaves the window before the keys: resting over the list, it would bring up the tooltip of
    // whichever row the End key puts under it half a second later, and "settled" would time that tooltip.
    move_pointer(d, 0, screen.height() - 1);
    settle(screen, list.area, Clock::now(), 500, 5000);

    t = Clock::now();
    press_key(d, XK_End);
    double end_first = -1;
    const auto end_settled = settle(screen, list.area, t, 600, 20000, &end_first);
    std::printf(", \"end_ms\": %.0f, \"end_settled_ms\": %.0f", end_first, end_settled.value_or(-1));

    press_key(d, XK_Home);
    settle(screen, list.area, Clock::now(), 500, 20000);
    // The wheel scrolls what is under the pointer.
    move_pointer(d, row.x + row.w / 2, row.y + row.h / 2);
    settle(screen, list.area, Clock::now(), 300, 3000);
    // Wheel steps at 125 a second for three seconds; every different picture of the list is one frame.
    std::atomic<bool> scrolling = true;
    std::thread wheel([&] {
      Display* wd = XOpenDisplay(nullptr);
      while (scrolling) {
        press_button(wd, Button5);
        sleep_ms(8);
      }
      XCloseDisplay(wd);
    });
    t = Clock::now();
    auto last = screen.grab(list.area);
    int frames = 0;
    while (ms_since(t) < 3000) {
      auto now = screen.grab(list.area);
      if (differing(now, last) > 0) {
        ++frames;
        last = std::move(now);
      }
    }
    const double seconds = ms_since(t) / 1000.0;
    scrolling = false;
    wheel.join();
    std::printf(", \"fps\": %.1f", frames / seconds);
  }
  std::printf("}\n");
  std::fflush(stdout);

  end_program(child);
  owned_screen.reset();
  XCloseDisplay(d);
  return rows_ms ? 0 : 1;
}
