// Holders with windows, under Xvfb with a stand-in window manager that publishes a client list and takes
// close requests.
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/lockers.hpp"
#include "shell/process_holder.hpp"
#include "shell/xvfb_display.hpp"
#include "support/bounded.hpp"

namespace kelo::shell {
namespace {

using files::close_path_lockers;
using files::CloseLockersResult;
using files::default_locker_policy;
using files::find_path_lockers;

// Plays the window manager and the owner of the client windows over one X connection. The
// constructor makes the root window's close requests arrive here, add_client publishes windows for
// a given process, and wait_for_close_request reads the event queue. Calls come from one thread,
// in that order.
class FakeWindowManager {
 public:
  FakeWindowManager() {
    int screen_number = 0;
    conn_ = xcb_connect(nullptr, &screen_number);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    // Close requests under the window manager hints are client messages sent to the root window
    // with these two masks, so selecting them is what delivers the requests to this connection. X
    // lets one client at a time hold the redirect mask on a window.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, screen_->root, XCB_CW_EVENT_MASK, &mask);
    close_window_ = atom("_NET_CLOSE_WINDOW");
    set32(screen_->root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, {close_window_});
    xcb_flush(conn_);
  }
  ~FakeWindowManager() { xcb_disconnect(conn_); }

  xcb_window_t add_client(pid_t pid, const std::string& title) {
    // The window is never mapped; it exists to carry the properties set below.
    const xcb_window_t window = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    // The process id is the holder's, although the window belongs to the test's own connection:
    // this property ties the two together.
    set32(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, {static_cast<std::uint32_t>(pid)});
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    clients_.push_back(window);
    set32(screen_->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, clients_);
    // XCB buffers requests, so without the flush the last property change could stay unsent and
    // other X clients would read the old list.
    xcb_flush(conn_);
    return window;
  }

  // Polls instead of blocking, so a request that never comes ends in nullopt after five seconds
  // and not in a hang. Events of other kinds are freed and passed over.
  std::optional<xcb_window_t> wait_for_close_request() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      xcb_generic_event_t* event = xcb_poll_for_event(conn_);
      if (!event) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      std::optional<xcb_window_t> asked;
      // The top bit marks an event sent by another client. Masking it off turns 161 into 33, the
      // client message code.
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == close_window_) asked = message->window;
      }
      std::free(event);
      if (asked) return asked;
    }
    return std::nullopt;
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
  }
  void set32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::vector<std::uint32_t>& values) {
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_atom_t close_window_ = XCB_ATOM_NONE;
  std::vector<std::uint32_t> clients_;
};

TEST(LockersWithWindows, TitledHolderIsAnApplicationAskedToCloseThroughTheWindowManager) {
  // The holders must be seen gone within the close's own wait, which a sanitizer's slowdown of the /proc
  // scans does not leave room for.
  if (test::kSlowdown > 1) GTEST_SKIP() << "the close's deadline is checked by the plain build";
  test::XvfbDisplay display;
  if (!display.started()) GTEST_SKIP() << "Xvfb is not installed";
  FakeWindowManager wm;
  const auto file = test::make_file("report.txt");
  test::Holder editor(test::Hold::OpenFile, file);
  // The first window has no title and the second has one padded with spaces. One locker must
  // result, with the second's title trimmed, while the close request reaches the first.
  const auto untitled = wm.add_client(editor.pid(), "");
  wm.add_client(editor.pid(), "  报告.txt – 编辑器 ");

  auto lockers = find_path_lockers({file});
  ASSERT_EQ(lockers.size(), 1u);
  EXPECT_EQ(lockers[0].window_title, "报告.txt – 编辑器");
  EXPECT_EQ(lockers[0].app_type, "应用程序");

  std::expected<CloseLockersResult, std::string> result;
  // The close waits for the holder to go, so it runs on its own thread while this one answers as
  // the window manager.
  std::thread closer([&] { result = close_path_lockers({file}, false, default_locker_policy()); });
  EXPECT_EQ(wm.wait_for_close_request(), untitled);
  // A program with windows is asked through its windows, not signalled.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The holder was started with the default action for SIGTERM, so a signal from the close would
  // have ended it by now.
  EXPECT_TRUE(editor.alive());
  ::kill(editor.pid(), SIGTERM);  // the program closes as asked
  // The thread writes result, so it is joined before result is read.
  closer.join();
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->released);
  // Two windows of one process count as one target.
  EXPECT_EQ(result->targeted, 1u);
}

}  // namespace
}  // namespace kelo::shell
