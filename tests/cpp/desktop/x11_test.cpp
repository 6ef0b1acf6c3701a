// The X11 pieces of the desktop window under a private Xvfb: the input shape, RandR monitors, the desktop
// type check, and the whole opening through a backend over a raw X window.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop/hit_region.hpp"
#include "desktop/monitor_set.hpp"
#include "desktop_fixture.hpp"
#include "platform/monitors.hpp"
#include "platform/x11_desktop_window.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the test framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

// POSIX leaves this declaration to the program; the spawned server gets the test's own environment
// through it.
extern char** environ;

namespace kelo::desktop::testing {
namespace {

// posix_spawn does not search PATH, so the path has to be absolute.
constexpr const char* kXvfb = "/usr/bin/Xvfb";

// Each test gets a server of its own, so windows and shapes left by one cannot reach the next. The
// fixture's connection is used to create windows and to check what the server really holds.
class XvfbTest : public DesktopTest {
 public:
  void SetUp() override {
    // The skip comes before the base class is set up; TearDown still runs after it and recognises
    // the case by server being 0.
    if (::access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    DesktopTest::SetUp();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The pipe is made without close-on-exec, so the server inherits the write end under this same
    // number.
    const std::string fd_arg = std::to_string(fds[1]);
    // -displayfd lets the server pick a free display number and tell it.
    const char* argv[] = {kXvfb,         "-displayfd", fd_arg.c_str(), "-screen", "0",
                          "1280x800x24", "-nolisten",  "tcp",          nullptr};
    ASSERT_EQ(::posix_spawn(&server, kXvfb, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // Each byte may take up to ten seconds. The test has closed its own write end by now, so a
    // server that dies ends the read at once and leaves the number empty instead of hanging.
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    // If the server writes "7" and a newline, the display is ":7".
    display_name = ":" + number;
    // Code that opens the display by itself finds the private server through this variable.
    setenv("DISPLAY", display_name.c_str(), 1);
    dpy = XOpenDisplay(display_name.c_str());
    ASSERT_TRUE(dpy);
  }

  void TearDown() override {
    if (server <= 0) return;
    // The base class goes first, while the server still answers, because its parts may hold X
    // resources.
    DesktopTest::TearDown();
    // The connection must be closed before the server is killed: Xlib ends the whole process when
    // it finds its connection broken.
    if (dpy) XCloseDisplay(dpy);
    unsetenv("DISPLAY");
    ::kill(server, SIGTERM);
    // Waiting reaps the child, so no zombie stays behind and the server is gone before the next
    // test.
    int status = 0;
    ::waitpid(server, &status, 0);
  }

  Window make_window(int x, int y, unsigned w, unsigned h) {
    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, w, h, 0, 0, 0);
    XMapWindow(dpy, win);
    // The round trip makes sure the server knows the window before another connection addresses it
    // by its id.
    XSync(dpy, False);
    return win;
  }

  // Rectangles come back in window coordinates, as [x, y, width, height]. An empty array means the
  // window takes no input anywhere.
  Json shape_of(Window win) {
    int count = 0;
    int ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, win, ShapeInput, &count, &ordering);
    Json out = Json::array();
    for (int i = 0; i < count; ++i)
      out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return out;
  }

  void set_desktop_type(Window win) {
    Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    // For format 32 Xlib reads the data as an array of longs, also where a long has 64 bits. An
    // Atom is an unsigned long, so its address can be passed as one element.
    XChangeProperty(dpy, win, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&desktop),
                    1);
    XSync(dpy, False);
  }

  pid_t server = 0;
  std::string display_name;
  Display* dpy = nullptr;
};

TEST_F(XvfbTest, InputRegionIsTheUnionOfTheClippedRects) {
  const Window win = make_window(0, 0, 400, 300);
  // A fresh window takes input everywhere.
  EXPECT_EQ(shape_of(win), Json::parse("[[0,0,400,300]]"));
  // Screen rectangles become window ones by subtracting the origin (100, 50). The second starts at
  // (350, 250) and is cut to the 50 × 50 left inside 400 × 300; the empty one is dropped.
  auto rects = window_input_rects(100, 50, 400, 300, {{100, 50, 10, 10}, {450, 300, 100, 100}, {0, 0, 0, 0}});
  ASSERT_TRUE(platform::set_input_region(win, rects));
  EXPECT_EQ(shape_of(win), Json::parse("[[0,0,10,10],[350,250,50,50]]"));
  auto read = platform::input_region(win);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->size(), 2u);

  // Overlapping rectangles: the server keeps their union.
  ASSERT_TRUE(platform::set_input_region(win, {{0, 0, 20, 10}, {10, 0, 20, 10}}));
  EXPECT_EQ(shape_of(win), Json::parse("[[0,0,30,10]]"));

  // No rectangles: clicks pass through everywhere.
  ASSERT_TRUE(platform::set_input_region(win, {}));
  EXPECT_EQ(shape_of(win), Json::array());
}

TEST_F(XvfbTest, InputRegionOfAMissingWindowFails) {
  // This id belongs to no window on the fresh server. Xlib's default handler would end the process
  // on such an error, so the calls have to catch it and return a failure.
  auto set = platform::set_input_region(0x3ffffff, {{0, 0, 1, 1}});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().kind, platform::InputRegionError::Shape);
  EXPECT_FALSE(platform::lower_window(0x3ffffff));
}

TEST_F(XvfbTest, MonitorsComeFromRandRUnlessTheEmulationNamesThem) {
  auto monitors = platform::randr_monitors(nullptr);
  ASSERT_TRUE(monitors) << monitors.error();
  ASSERT_EQ(monitors->size(), 1u);
  const auto& m = monitors->front();
  EXPECT_EQ(m.x, 0);
  // The size is the one given to the server with -screen. No panel runs there, so the work area is
  // as wide as the monitor.
  EXPECT_EQ(m.width, 1280u);
  EXPECT_EQ(m.height, 800u);
  EXPECT_TRUE(m.primary);
  ASSERT_TRUE(m.work_area);
  EXPECT_EQ(m.work_area->width, 1280u);

  set_monitors(Json::parse(R"([{"name":"E","x":-5,"y":0,"width":10,"height":10}])"));
  auto read = platform::read_monitors();
  // There are two layers to check: whether the read succeeded, and whether it yielded a list.
  ASSERT_TRUE(read && *read);
  ASSERT_EQ((*read)->size(), 1u);
  EXPECT_EQ((*read)->front().name, "E");

  Answer fp = bridge.invoke("desktop_monitor_fingerprint");
  // The emulated monitor names no scale, and the fingerprint must then equal the one for scale
  // 1.0.
  EXPECT_EQ(fp.value, monitor_fingerprint({{"E", 1.0, -5, 0, 10, 10}}));
}

TEST_F(XvfbTest, DesktopTypeIsReadFromTheWindow) {
  const Window win = make_window(0, 0, 10, 10);
  // A window without the property is a plain "no", not a failed read.
  EXPECT_EQ(platform::has_desktop_type(win), false);
  set_desktop_type(win);
  EXPECT_EQ(platform::has_desktop_type(win), true);
  EXPECT_TRUE(platform::lower_window(win));
}

// A native backend over a raw X window, standing in for the GTK one: what the desktop layer asks of it.
class RawXBackend : public fw::WindowBackend {
 public:
  // Neither the connection nor the window is owned here; the fixture closes the connection, so it
  // has to outlive the backend.
  RawXBackend(Display* d, Window w) : dpy_(d), win_(w) {}
  void show() override { XMapWindow(dpy_, win_), XSync(dpy_, False); }
  void hide() override {}
  void minimize() override {}
  void unminimize() override {}
  void focus() override {}
  void set_maximized(bool) override {}
  void close() override {}
  void deliver(const std::string&) override {}
  std::expected<std::pair<int, int>, std::string> outer_position() override {
    XWindowAttributes a;
    XGetWindowAttributes(dpy_, win_, &a);
    // X reports the position relative to the parent. That equals the screen position here because
    // the window is a direct child of the root and no window manager reparents it.
    return std::pair{a.x, a.y};
  }
  std::expected<std::pair<int, int>, std::string> inner_size() override {
    XWindowAttributes a;
    XGetWindowAttributes(dpy_, win_, &a);
    return std::pair{a.width, a.height};
  }
  bool set_outer_position(int x, int y) override {
    // The sync lets the next query see the new position; the answer is true whatever the server
    // made of the request.
    return XMoveWindow(dpy_, win_, x, y), XSync(dpy_, False), true;
  }
  bool set_inner_size(std::uint32_t w, std::uint32_t h) override {
    return XResizeWindow(dpy_, win_, w, h), XSync(dpy_, False), true;
  }
  std::expected<double, std::string> scale_factor() override { return 1.0; }
  // Handing out the real id is what lets the layer set the input shape on this window.
  std::expected<unsigned long, std::string> x11_window() override { return win_; }

 private:
  Display* dpy_;
  Window win_;
};

TEST_F(XvfbTest, TheOpeningShapesAndAttachesANativeWindow) {
  Window created = 0;
  // The hook gives the new window its native backend, and only the desktop layer gets one.
  bridge.app().windows().on_created = [&](fw::Window& w, const fw::WindowOptions& options) {
    if (!options.desktop_layer) return;
    // It starts at 50 × 50, so the 1280 × 800 found later proves that the opening resized it to
    // the monitor.
    created = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, 0);
    set_desktop_type(created);  // the real backend sets the hint before mapping
    w.set_backend(std::make_unique<RawXBackend>(dpy, created));
  };
  put_desktop_board(1);
  Answer a = bridge.invoke("open_desktop_window");
  ASSERT_TRUE(a.ok) << a.error();
  ASSERT_EQ(a.value, true);
  ASSERT_NE(created, 0u);
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy, created, &attrs);
  EXPECT_EQ(attrs.width, 1280);
  EXPECT_EQ(attrs.height, 800);
  // Until the page reports its hit rectangles, every click has to pass through to what lies below.
  EXPECT_EQ(shape_of(created), Json::array());

  // The answer goes to the desktop window's backend, which drops it; the shape is what counts.
  bridge.invoke_async("desktop_set_hit_rects", {{"rects", Json::parse("[[10,20,30,40]]")}}, "desktop");
  // Nothing is awaited for the command itself, so the server's shape is polled until it matches.
  ASSERT_TRUE(bridge.pump_until([&] { return shape_of(created) == Json::parse("[[10,20,30,40]]"); }));
}

}  // namespace
}  // namespace kelo::desktop::testing
