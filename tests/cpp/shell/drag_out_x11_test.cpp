// The GTK drag source under Xvfb, with xdotool holding the button and pressing the keys a user would.
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/drag_source.hpp"
#include "shell/xvfb_display.hpp"

namespace kelo::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Dispatches GTK's events while waiting; a drag makes progress only while this loop runs. Returns
// false once the timeout has passed with pred still false.
bool pump_until(const std::function<bool()>& pred,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = Clock::now() + timeout;
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Lets a fixed time pass with events being handled. The timeout is a second longer than the
// duration, so the predicate ends the wait: for 200 ms it turns true after 200, well before the
// limit of 1200.
void pump_for(std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  pump_until([&] { return Clock::now() > end; }, duration + std::chrono::seconds(1));
}

// True only if xdotool could be started and exited with zero. The call blocks without running the
// main loop, so the input it produces is handled by GTK only in the next pump.
bool xdotool(std::initializer_list<const char*> args) {
  std::vector<const char*> argv{"xdotool"};
  argv.insert(argv.end(), args);
  argv.push_back(nullptr);
  gint status = 0;
  return g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, nullptr, nullptr, &status, nullptr) &&
         status == 0;
}

class GtkDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::on_path("Xvfb") || !test::on_path("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    xvfb_ = std::make_unique<test::XvfbDisplay>();
    ASSERT_TRUE(xvfb_->started()) << "Xvfb did not start";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    file_ = std::filesystem::path(std::getenv("KELO_TEST_ROOT")) / "dragged.txt";
    std::ofstream(file_) << "x";
    source_ = make_gtk_drag_source();
  }

  void TearDown() override {
    // A test that failed midway may have left the button down. The check keeps xdotool from being
    // run after a skip or a failed start, when there is no server to talk to.
    if (xvfb_ && xvfb_->started()) xdotool({"mouseup", "1"});
    // The source goes while its display is still open, and the display is closed before the X
    // server ends.
    source_.reset();
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_close(display);
    xvfb_.reset();
  }

  GtkWindow* owner_window() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), gtk_event_box_new());
    // The window spans x from 20 to 220 and y from 20 to 170, so the pointer position 100,80 lies
    // inside it and 400,300 outside.
    gtk_window_move(GTK_WINDOW(window), 20, 20);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
    gtk_widget_show_all(window);
    pump_for(std::chrono::milliseconds(200));
    return GTK_WINDOW(window);
  }

  // Every action is allowed, so a result of zero actions comes from how the drag ended and not
  // from the request. A null owner is accepted too.
  DragRequest request(GtkWindow* owner) {
    return {.owner = owner, .paths = {file_.string()}, .allowed = kDragCopy | kDragMove | kDragLink};
  }

  std::unique_ptr<test::XvfbDisplay> xvfb_;
  std::filesystem::path file_;
  std::unique_ptr<DragSource> source_;
};

TEST_F(GtkDrag, ANewDragNeedsAButtonHeld) {
  GtkWindow* owner = owner_window();
  bool called = false;
  EXPECT_FALSE(source_->start(request(owner), [&](DragOutcome) { called = true; }));
  // Time for a late callback to show up: a refused start must never call it, not even afterwards.
  pump_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(called);
  gtk_widget_destroy(GTK_WIDGET(owner));
}

TEST_F(GtkDrag, AnOwnerDestroyedDuringTheDragStillGetsItsAnswerAndTheNextDragRuns) {
  GtkWindow* owner = owner_window();
  // The press has to come before start(), which refuses to run without a held button.
  ASSERT_TRUE(xdotool({"mousemove", "100", "80", "mousedown", "1"}));
  std::optional<DragOutcome> first;
  ASSERT_TRUE(source_->start(request(owner), [&](DragOutcome outcome) { first = outcome; }));
  pump_for(std::chrono::milliseconds(200));
  // From here on the owner pointer in the request is stale, so the source must neither use it nor
  // end the drag because of it.
  gtk_widget_destroy(GTK_WIDGET(owner));
  pump_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(first) << "the drag goes on without its window";

  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(pump_until([&] { return first.has_value(); })) << "Escape never ended the drag";
  // A cancelled drag still counts as started; only its empty action mask tells that nothing was
  // done.
  EXPECT_TRUE(first->started);
  EXPECT_EQ(first->actions, 0u);
  // The button is still down from the first drag, and only after a release is the next mousedown a
  // new press.
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  pump_for(std::chrono::milliseconds(100));

  // Released over the bare screen, where nothing takes files: a drag that ran, with no effect.
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  std::optional<DragOutcome> second;
  ASSERT_TRUE(source_->start(request(nullptr), [&](DragOutcome outcome) { second = outcome; }));
  pump_for(std::chrono::milliseconds(200));
  // The pause after the motion lets GTK follow the pointer to its new place before the release
  // arrives.
  ASSERT_TRUE(xdotool({"mousemove", "400", "300"}));
  pump_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(pump_until([&] { return second.has_value(); }));
  EXPECT_TRUE(second->started);
  EXPECT_EQ(second->actions, 0u);
}

}  // namespace
}  // namespace kelo::platform
