#pragma once
// The window registry. Every window has a label, a state the host keeps, a backend that carries out the
// operations (the native host's, else a virtual one that keeps what it is told), and an outbox through which
// answers and events reach its page in the order they were sent.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelo::fw {

struct WindowOptions {
  std::string label;
  std::string url;  // page path and query, e.g. "index.html?host=desktop"
  std::string title;
  int width = 1280;
  int height = 800;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  // Logical position of the outer window; without one the backend centres it.
  std::optional<int> x;
  std::optional<int> y;
  bool resizable = true;
  bool visible = false;
  bool decorations = true;
  bool transparent = false;
  bool skip_taskbar = false;
  // The desktop layer's window: before it is mapped it gets the desktop type hint, keep-below, skip-taskbar
  // and skip-pager, sticky, an RGBA visual and a transparent page; it never takes focus on map.
  bool desktop_layer = false;
  std::string background;  // "#RRGGBB", or empty for the default
};

struct WindowState {
  std::string label;
  std::string url;
  std::string title;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  int width = 0;
  int height = 0;
  std::optional<int> x;
  std::optional<int> y;
};

// A monitor in physical pixels with its scale factor.
struct Monitor {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1.0;
};

// Browser mode has no screens; its virtual windows are placed on this one.
inline constexpr Monitor kVirtualMonitor{0, 0, 1920, 1080, 1.0};

// One frame on its way to a page. An answer names the host-side id of the call it answers, so that the page's
// channel can tell whether the call is still its page's without reading the text back; an event names none.
struct OutboxFrame {
  std::string text;
  std::uint64_t answers_call = 0;
  // A large array answer: where a transport may cut it into part frames (framework/answer_parts.hpp).
  std::vector<std::size_t> part_cuts;
};

// A native window implements this; a window no native host backs (browser mode, tests) gets a
// VirtualWindowBackend (framework/windows_virtual.hpp). Every method runs on the UI thread only.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void focus() = 0;
  virtual void set_maximized(bool maximized) = 0;
  virtual void close() = 0;
  // Moving and resizing with the pointer, started from the page's title bar and edges.
  virtual void start_dragging() {}
  virtual void start_resize_dragging(std::string_view /*direction*/) {}
  // Sends one frame to the page (a JSON text); called on the UI thread only.
  virtual void deliver(const std::string& frame) = 0;
  // The frame as the outbox holds it; a backend with a page channel checks the call it answers.
  virtual void deliver_frame(OutboxFrame& frame) { deliver(frame.text); }

  // Physical-pixel placement, scale and X window id, for the desktop layer's window (UI thread only). A
  // failure answers the backend's error text; the defaults answer that the backend cannot.
  virtual std::expected<std::pair<int, int>, std::string> outer_position() {
    return std::unexpected(std::string("not supported"));
  }
  virtual std::expected<std::pair<int, int>, std::string> inner_size() {
    return std::unexpected(std::string("not supported"));
  }
  virtual bool set_outer_position(int /*x*/, int /*y*/) { return false; }
  virtual bool set_inner_size(std::uint32_t /*width*/, std::uint32_t /*height*/) { return false; }
  virtual std::expected<double, std::string> scale_factor() {
    return std::unexpected(std::string("not supported"));
  }
  virtual std::expected<unsigned long, std::string> x11_window() {
    return std::unexpected(std::string("not an X11 window"));
  }
  virtual void set_keep_below(bool /*below*/) {}
};

using PageSink = std::function<void(const std::string& frame)>;
// Every frame that left the outbox together, in order.
using FrameSink = std::function<void(std::vector<OutboxFrame>& frames)>;

class Window : public std::enable_shared_from_this<Window> {
 public:
  explicit Window(WindowOptions options);

  const std::string& label() const { return label_; }
  WindowState state() const;

  // Operations: on the UI thread (asserted). Each updates the kept state and asks the backend.
  void show();
  void hide();
  void minimize();
  void unminimize();
  void focus();
  void toggle_maximize();
  void set_maximized(bool maximized);
  bool is_minimized() const;
  bool is_maximized() const;
  void set_size(int width, int height);

  // Keeps the kept state in step with what the native window reports.
  void update_state(const std::function<void(WindowState&)>& change);

  // Runs once, on the UI thread (asserted), when this window instance leaves the registry (closed or
  // destroyed).
  void add_destroy_handler(std::function<void()> handler);
  void run_destroy_handlers();

  void set_backend(std::unique_ptr<WindowBackend> backend);
  WindowBackend* backend() const { return backend_.get(); }

  // The page currently attached to this window (browser mode: its WebSocket). Empty: frames are dropped.
  // Setting either sink replaces the other.
  void set_page_sink(PageSink sink);
  void set_frame_sink(FrameSink sink);
  // Queues a frame for the page; safe from any thread. Frames leave in the order they were posted, together,
  // in the next turn of the UI loop.
  void post(std::string frame);
  void post(OutboxFrame frame);

  // Called (on the UI thread) after the kept state changed through an operation; the transport uses it to
  // tell the page about size changes.
  std::function<void(Window&, const WindowState&)> on_state_changed;

 private:
  void flush();
  void changed();

  const std::string label_;
  mutable std::mutex state_mutex_;
  WindowState state_;
  std::unique_ptr<WindowBackend> backend_;
  std::mutex destroy_mutex_;
  std::vector<std::function<void()>> destroy_handlers_;
  bool destroyed_ = false;

  std::mutex out_mutex_;
  std::vector<OutboxFrame> outbox_;
  bool flush_scheduled_ = false;
  PageSink sink_;
  FrameSink frame_sink_;
};

class Windows {
 public:
  std::shared_ptr<Window> create(
      WindowOptions options);  // replaces nothing: an existing label is answered as is
  std::shared_ptr<Window> get(const std::string& label) const;
  std::vector<std::shared_ptr<Window>> all() const;
  // Takes the window out of the registry and then runs its destroy handlers; on the UI thread (asserted).
  void remove(const std::string& label);
  // Called with every window that create() makes; the native host attaches its backend here. A window left
  // without one gets a VirtualWindowBackend.
  std::function<void(Window&, const WindowOptions&)> on_created;
  // Called on the UI thread after remove() took a window out, whoever closed it (its page, a command, a
  // watchdog); browser mode ends that window's page connection here.
  std::function<void(const std::string& label)> on_removed;

  // Whether closing the window labelled so ends the program (the host's main window where no tray can bring
  // it back); its page hears so in the close request. Unset: no close does.
  std::function<bool(const std::string& label)> close_quits;

  // The monitor the window labelled so is on, else the primary one; none when there is no screen. The native
  // host sets monitor_of; without it (browser mode) every window is on kVirtualMonitor.
  std::optional<Monitor> monitor_for(const std::string& label) const;
  std::function<std::optional<Monitor>(const std::string& label)> monitor_of;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Window>> windows_;
};

}  // namespace kelo::fw
