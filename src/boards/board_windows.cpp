/*
 * Opens a board in a window labelled after its id, and closes that window again if its page does
 * not report in time. The open command checks the board, does the window work on the UI thread and
 * then starts a detached watchdog thread. The page's ready command stores a time under the
 * window's label in a mutex-guarded table shared by the process. The watchdog compares that time
 * with the moment of opening and goes back to the UI thread to close the window.
 */
#include "boards/board_windows.hpp"
#include "core/errors.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "boards/documents.hpp"
#include "boards/process_wide.hpp"
#include "core/now_ms.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/events.hpp"
#include "framework/runtime.hpp"
#include "platform/theme.hpp"

namespace kelo::boards {

namespace {

constexpr std::string_view kLabelPrefix = "board-";

// Read once when a watchdog starts; a later change does not affect those already waiting.
std::atomic<std::int64_t> ready_timeout_ms{kBoardWindowReadyTimeout.count()};

std::string failure_text(const std::string& label) {
  return "独立画板窗（" + label + "）没能加载出来（网页视图未就绪），已自动关闭，请重试";
}

// Runs on the UI thread in both its callers. A window may have no backend; it is then only taken
// off the list.
void close_now(fw::App& app, const std::shared_ptr<fw::Window>& window) {
  if (window->backend()) window->backend()->close();
  app.windows().remove(window->label());
}

// Watches the one window instance it was started for: a window closed meanwhile and opened again under the
// same label has a watchdog of its own and is left alone.
void start_watchdog(fw::App& app, std::weak_ptr<fw::Window> watched, std::string label,
                    std::uint64_t opened) {
  const std::chrono::milliseconds delay(ready_timeout_ms.load());
  // The weak pointer keeps a closed window from living on through the wait. The app is held by
  // reference and must outlive the thread.
  std::thread([&app, watched = std::move(watched), label = std::move(label), opened, delay] {
    std::this_thread::sleep_for(delay);
    // A ready time left by an earlier window of the same label does not count. Opened at 9000, a
    // stored 5000 leads to closing and 9400 to leaving it alone; no entry counts as 0.
    if (board_window_ready_time(label).value_or(0) >= opened) return;
    fw::run_on_ui([&app, watched, label] {
      auto window = watched.lock();
      if (!window || app.windows().get(label) != window) return;
      close_now(app, window);
      fw::emit_to(app, "main", "board://window-failed", failure_text(label));
      BoardWindowsReady& ready = board_windows_ready();
      std::lock_guard lock(ready.mutex);
      ready.ready_at.erase(label);
    });
  }).detach();
}

}  // namespace

std::string board_window_label(std::string_view id) {
  return std::string(kLabelPrefix) + std::string(id);
}

std::string board_window_url(std::string_view id) {
  return "index.html?host=board&id=" + std::string(id);
}

int count_board_windows(fw::App& app) {
  int n = 0;
  for (const auto& window : app.windows().all()) {
    const std::string& label = window->label();
    if (label.size() > kLabelPrefix.size() && label.starts_with(kLabelPrefix)) ++n;
  }
  return n;
}

// The monitor's numbers are physical pixels, the window's size and the result logical ones. At
// scale 2 a width of 3840 gives (3840 - 2360) / 2 = 740, then 370 logical. With two windows open
// the offset is 56, so x becomes 426.
WindowPosition cascade_position(const fw::Monitor& m, int open_board_windows) {
  // A scale of zero or less is taken as 1, which also avoids dividing by zero.
  const double s = m.scale > 0 ? m.scale : 1.0;
  // The offset runs from 0 to 196 and starts over at the eighth open window.
  const double offset = kBoardWindowCascadeStep * (open_board_windows % kBoardWindowCascadeSteps);
  // On a monitor smaller than the window, centring would put the page's own title bar and its buttons above
  // or left of the screen: the window then starts at the monitor's corner instead.
  const double x = std::max(m.x + (m.width - kBoardWindowWidth * s) / 2, double(m.x)) / s + offset;
  const double y = std::max(m.y + (m.height - kBoardWindowHeight * s) / 2, double(m.y)) / s + offset;
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

void record_board_window_ready(const std::string& label) {
  BoardWindowsReady& ready = board_windows_ready();
  std::lock_guard lock(ready.mutex);
  ready.ready_at[label] = static_cast<std::uint64_t>(core::now_ms());
}

std::optional<std::uint64_t> board_window_ready_time(const std::string& label) {
  BoardWindowsReady& ready = board_windows_ready();
  std::lock_guard lock(ready.mutex);
  auto it = ready.ready_at.find(label);
  if (it == ready.ready_at.end()) return std::nullopt;
  return it->second;
}

void close_window_later(fw::App& app, const std::string& label) {
  // The label is captured by value because this may run after the caller has returned.
  fw::run_on_ui([&app, label] {
    if (auto window = app.windows().get(label)) close_now(app, window);
  });
}

void set_board_window_ready_timeout(std::chrono::milliseconds timeout) {
  ready_timeout_ms.store(timeout.count());
}

fw::CommandResult cmd_open_board_window(fw::Invocation& inv) {
  fw::Args args(inv);
  auto id = args.req<std::string>("id");
  if (!args) return args.failure();
  if (!is_valid_board_id(id)) return std::unexpected(std::string("非法画板 id"));
  if (id == kDesktopBoardId) return std::unexpected(std::string("桌面画板不能作为独立窗口打开"));
  // Reads and parses the document, so a damaged board is refused here as well, before any window
  // exists.
  if (!read_board(inv.app->state<BoardStore>(), id)) return std::unexpected(std::string("画板不存在"));

  fw::App& app = *inv.app;
  const std::string label = board_window_label(id);
  // The UI closure fills these by reference, which is sound only because the call below returns
  // after the closure has finished.
  std::optional<std::string> failure;
  std::weak_ptr<fw::Window> built;
  bool created = false;
  std::uint64_t opened = 0;
  // Windows are made and moved on the UI thread; this task waits for it, holding no lock.
  fw::run_on_ui_and_wait([&] {
    // A second open only brings the existing window forward. created stays false, so no second
    // watchdog starts.
    if (auto existing = app.windows().get(label)) {
      existing->show();
      if (existing->is_minimized()) existing->unminimize();
      existing->focus();
      return;
    }
    // Taken before the window is created: a page that reports quickly must not get a ready time
    // earlier than this, or the watchdog would close it.
    opened = static_cast<std::uint64_t>(core::now_ms());
    // Counted before creation, so the first window gets no offset.
    const int open = count_board_windows(app);
    fw::WindowOptions options{
        .label = label,
        .url = board_window_url(id),
        .title = "Kelo · 画板",
        .width = kBoardWindowWidth,
        .height = kBoardWindowHeight,
        .min_width = kBoardWindowMinWidth,
        .min_height = kBoardWindowMinHeight,
        .resizable = true,
        .visible = true,
        .decorations = false,
        .background = platform::theme_is_dark() ? "#161A20" : "#F3F5F8",
    };
    // Without a monitor the options keep their default position.
    if (auto monitor = app.windows().monitor_for("main")) {
      const WindowPosition at = cascade_position(*monitor, open);
      options.x = at.x;
      options.y = at.y;
    }
    try {
      built = app.windows().create(options);
      created = true;
    } catch (const std::exception& e) {
      // Carried out as text, so that the command can answer with it on its own thread.
      failure = core::exception_text(e);
    }
  });
  if (failure) return std::unexpected("无法打开画板窗口：" + *failure);
  if (created) start_watchdog(app, built, label, opened);
  return nullptr;
}

// The window is known by the label of the call itself; the page sends no argument.
fw::CommandResult cmd_board_window_ready(fw::Invocation& inv) {
  record_board_window_ready(inv.label);
  return nullptr;
}

}  // namespace kelo::boards
