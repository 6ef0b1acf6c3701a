// The desktop's clipboard under Xvfb, with xclip as the other program on either end.
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_clipboard.hpp"
#include "shell/xvfb_display.hpp"
#include "support/bounded.hpp"

namespace kelo::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the default GLib main context on the test's own thread until pred holds, so that selection
// requests and async callbacks are dispatched while the test waits. pred is checked before the
// deadline, so a condition that is already true returns at once.
template <typename Pred>
bool pump_until(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = Clock::now() + timeout;
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    // The iteration does not block, since a blocking one could outlast the deadline when no event
    // comes. The sleep happens only when nothing was dispatched.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string uri(const std::string& path) {
  gchar* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = u;
  g_free(u);
  return out;
}

class DesktopClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves the test body out, but GoogleTest still runs TearDown, which therefore
    // has to cope with members that were never set.
    if (!test::on_path("Xvfb") || !test::on_path("xclip")) GTEST_SKIP() << "Xvfb or xclip is not installed";
    xvfb_ = std::make_unique<test::XvfbDisplay>();
    ASSERT_TRUE(xvfb_->started()) << "Xvfb did not start";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    clipboard_ = make_file_clipboard();
  }

  void TearDown() override {
    // The order matters: the clipboard goes while its display is still open, and the display is
    // closed before its X server ends, because Xlib treats a lost server as fatal.
    clipboard_.reset();
    stop(owner_);
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_close(display);
    xvfb_.reset();
  }

  // Takes the pointer by reference so that g_clear_object can null it, which makes a second call
  // do nothing. Waiting after the kill makes sure the process is gone before the test goes on.
  static void stop(GSubprocess*& process) {
    if (!process) return;
    g_subprocess_force_exit(process);
    g_subprocess_wait(process, nullptr, nullptr);
    g_clear_object(&process);
  }

  // What xclip reads from the clipboard as target, while this process serves it.
  std::optional<std::string> xclip_out(const char* target) {
    const char* argv[] = {"xclip", "-o", "-selection", "clipboard", "-t", target, nullptr};
    GSubprocess* reader = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
    if (!reader) return std::nullopt;
    struct Outcome {
      bool done = false;
      std::optional<std::string> text;
    } outcome;
    // This has to be asynchronous: xclip's request is answered by this process's own main loop, so
    // a blocking wait for xclip would leave both sides waiting for each other.
    g_subprocess_communicate_async(
        reader, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
          auto* out = static_cast<Outcome*>(user);
          GBytes* bytes = nullptr;
          if (g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &bytes, nullptr, nullptr) &&
              bytes) {
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            // The data pointer of an empty GBytes may be null, which std::string must not be
            // given. Empty output thus becomes an empty string, while a failed call leaves text
            // unset.
            out->text = std::string(data ? data : "", size);
          }
          if (bytes) g_bytes_unref(bytes);
          out->done = true;
        },
        &outcome);
    const bool finished = pump_until([&] { return outcome.done; });
    // Killing a stuck reader closes its output, which lets the pending call complete. The second
    // pump then gives the callback, which writes to outcome on this stack frame, its turn to run;
    // after a normal finish it returns at once.
    if (!finished) g_subprocess_force_exit(reader);
    pump_until([&] { return outcome.done; });
    g_object_unref(reader);
    return outcome.text;
  }

  // xclip takes the clipboard and offers content as target until another program takes it.
  void xclip_offers(const char* target, const std::string& content) {
    stop(owner_);
    const auto file = std::filesystem::path(std::getenv("KELO_TEST_ROOT")) / "offer";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before xclip starts to read it.
    std::ofstream(file, std::ios::binary) << content;
    const std::string file_arg = file.string();
    // With -quiet xclip stays in the foreground. Otherwise it would fork, and owner_ would name a
    // process that has already exited instead of the one holding the selection.
    const char* argv[] = {"xclip", "-quiet", "-selection",     "clipboard",
                          "-t",    target,   file_arg.c_str(), nullptr};
    owner_ = g_subprocess_newv(
        argv,
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        nullptr);
    ASSERT_NE(owner_, nullptr);
    // A started process does not own the selection yet, so TARGETS is polled until it lists the
    // wanted target.
    ASSERT_TRUE(pump_until([&] {
      auto targets = xclip_out("TARGETS");
      return targets && targets->find(target) != std::string::npos;
    }));
  }

  ClipboardFileList read_files() {
    // The outer optional tells whether the callback has run, the inner expected whether the read
    // succeeded. Either failure is recorded and gives an empty list.
    std::optional<std::expected<ClipboardFileList, std::string>> answer;
    clipboard_->read([&](auto result) { answer = std::move(result); });
    EXPECT_TRUE(pump_until([&] { return answer.has_value(); }));
    if (!answer || !*answer) {
      ADD_FAILURE() << (answer ? answer->error() : "no answer");
      return {};
    }
    return **answer;
  }

  std::unique_ptr<test::XvfbDisplay> xvfb_;
  // An owned reference, released through stop().
  GSubprocess* owner_ = nullptr;
  std::unique_ptr<FileClipboard> clipboard_;
};

TEST_F(DesktopClipboard, OurFilesReachOtherProgramsAsCutOrCopy) {
  // A space and a four-byte UTF-8 character, so that both kinds of percent-encoding are exercised.
  const std::string a = "/tmp/a b.txt", b = "/tmp/\xF0\x9F\x98\x80.png";
  ASSERT_TRUE(clipboard_->write({a, b}, /*cut=*/true));
  // One write serves three formats. The GNOME one starts with the action and has no final newline,
  // the URI list ends every entry with CRLF and carries no action, and the text form holds plain
  // paths.
  EXPECT_EQ(xclip_out("x-special/gnome-copied-files"), "cut\n" + uri(a) + "\n" + uri(b));
  EXPECT_EQ(xclip_out("text/uri-list"), uri(a) + "\r\n" + uri(b) + "\r\n");
  EXPECT_EQ(xclip_out("UTF8_STRING"), a + "\n" + b);

  // The second write must replace both the files and the cut flag of the first, for xclip and for
  // our own read alike.
  ASSERT_TRUE(clipboard_->write({b}, /*cut=*/false));
  EXPECT_EQ(xclip_out("x-special/gnome-copied-files"), "copy\n" + uri(b));
  auto own = read_files();
  EXPECT_EQ(own.paths, std::vector<std::string>{b});
  EXPECT_FALSE(own.cut);
}

TEST_F(DesktopClipboard, FilesOfOtherProgramsAreRead) {
  // Each read must get the other program's answer within the clipboard's read deadline, which a sanitizer's
  // slowdown of GTK's selection handling does not leave room for.
  if (test::kSlowdown > 1) GTEST_SKIP() << "the read deadline is checked by the plain build";
  struct Case {
    const char* target;
    std::string content;
    std::vector<std::string> paths;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"x-special/gnome-copied-files",
       "cut\nfile:///tmp/a%20b\nfile:///tmp/%F0%9F%98%80\n",
       {"/tmp/a b", "/tmp/\xF0\x9F\x98\x80"},
       true},
      {"x-special/gnome-copied-files", "copy\nfile:///tmp/c", {"/tmp/c"}, false},
      {"text/uri-list", "# a comment\r\nfile:///x\r\nfile:///y\r\n", {"/x", "/y"}, false},
      {"UTF8_STRING", "/not/files/just/text", {}, false},
  };
  // Only the GNOME format can say cut, so the URI list reads as a copy, with its "#" line left
  // out. Plain text that names no file URI gives an empty list and not an error.
  for (const auto& c : cases) {
    xclip_offers(c.target, c.content);
    auto files = read_files();
    EXPECT_EQ(files.paths, c.paths) << c.content;
    EXPECT_EQ(files.cut, c.cut) << c.content;
  }
}

}  // namespace
}  // namespace kelo::platform
