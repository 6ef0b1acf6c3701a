/*
 * Keeps the program's windows by label, with a recorded state for each, and carries frames from
 * any caller to a window's page. State changes are recorded first, then passed to the backend if
 * there is one, then announced with a snapshot. Posted frames collect in an outbox that a flush on
 * the UI thread empties into a sink or the backend. Separate mutexes cover state, outbox, destroy
 * handlers and registry, and callbacks to outside code run after they are released.
 */
#include "framework/windows.hpp"

#include "framework/runtime.hpp"
#include "framework/windows_virtual.hpp"

namespace kelo::fw {

Window::Window(WindowOptions options) : label_(options.label) {
  state_.label = options.label;
  state_.url = options.url;
  state_.title = options.title;
  state_.visible = options.visible;
  state_.width = options.width;
  state_.height = options.height;
  state_.x = options.x;
  state_.y = options.y;
}

WindowState Window::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

// change runs with the state lock held, so it should only assign fields and not call back into the
// window.
void Window::update_state(const std::function<void(WindowState&)>& change) {
  std::lock_guard lock(state_mutex_);
  change(state_);
}

void Window::changed() {
  // Passes a copy taken under the lock, so the listener runs unlocked and may query the window
  // itself.
  if (on_state_changed) on_state_changed(*this, state());
}

void Window::show() {
  KELO_ASSERT_UI_THREAD();
  update_state([](WindowState& s) { s.visible = true; });
  if (backend_) backend_->show();
  changed();
}

void Window::hide() {
  KELO_ASSERT_UI_THREAD();
  // A hidden window cannot keep the focus, so both flags change under one lock and no reader sees
  // one without the other.
  update_state([](WindowState& s) {
    s.visible = false;
    s.focused = false;
  });
  if (backend_) backend_->hide();
  changed();
}

void Window::minimize() {
  KELO_ASSERT_UI_THREAD();
  update_state([](WindowState& s) {
    s.minimized = true;
    s.focused = false;
  });
  if (backend_) backend_->minimize();
  changed();
}

void Window::unminimize() {
  KELO_ASSERT_UI_THREAD();
  // Focus is not restored here; minimize cleared it, and it takes a call to focus to record it
  // again.
  update_state([](WindowState& s) { s.minimized = false; });
  if (backend_) backend_->unminimize();
  changed();
}

void Window::focus() {
  KELO_ASSERT_UI_THREAD();
  update_state([](WindowState& s) { s.focused = true; });
  if (backend_) backend_->focus();
  changed();
}

void Window::set_maximized(bool maximized) {
  KELO_ASSERT_UI_THREAD();
  update_state([&](WindowState& s) { s.maximized = maximized; });
  if (backend_) backend_->set_maximized(maximized);
  changed();
}

void Window::toggle_maximize() {
  KELO_ASSERT_UI_THREAD();
  // Decides from the recorded state, not by asking the backend, and announces once, through
  // set_maximized.
  set_maximized(!is_maximized());
}

bool Window::is_minimized() const {
  KELO_ASSERT_UI_THREAD();
  std::lock_guard lock(state_mutex_);
  return state_.minimized;
}

bool Window::is_maximized() const {
  KELO_ASSERT_UI_THREAD();
  std::lock_guard lock(state_mutex_);
  return state_.maximized;
}

void Window::set_size(int width, int height) {
  KELO_ASSERT_UI_THREAD();
  // Records and announces the size without calling the backend.
  update_state([&](WindowState& s) {
    s.width = width;
    s.height = height;
  });
  changed();
}

// Handlers have to be added before the window is removed; run_destroy_handlers takes the list only
// once.
void Window::add_destroy_handler(std::function<void()> handler) {
  std::lock_guard lock(destroy_mutex_);
  destroy_handlers_.push_back(std::move(handler));
}

void Window::run_destroy_handlers() {
  KELO_ASSERT_UI_THREAD();
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(destroy_mutex_);
    if (destroyed_) return;
    destroyed_ = true;
    // Moved out under the lock and called without it, so a handler may itself call
    // add_destroy_handler without blocking on this mutex.
    handlers.swap(destroy_handlers_);
  }
  for (auto& handler : handlers)
    handler();
}

void Window::set_backend(std::unique_ptr<WindowBackend> backend) {
  backend_ = std::move(backend);
}

void Window::set_page_sink(PageSink sink) {
  std::lock_guard lock(out_mutex_);
  sink_ = std::move(sink);
  // The two kinds of sink exclude each other: setting one clears the other. Frames still queued go
  // to whichever is set when the flush takes them.
  frame_sink_ = {};
}

void Window::set_frame_sink(FrameSink sink) {
  std::lock_guard lock(out_mutex_);
  frame_sink_ = std::move(sink);
  sink_ = {};
}

void Window::post(std::string frame) {
  post(OutboxFrame{.text = std::move(frame)});
}

void Window::post(OutboxFrame frame) {
  {
    std::lock_guard lock(out_mutex_);
    outbox_.push_back(std::move(frame));
    // One pending flush serves all frames: three posts in a row queue three frames but schedule
    // one run, which delivers them in order.
    if (flush_scheduled_) return;
    flush_scheduled_ = true;
  }
  // The window may be closed before the flush runs: its frames then go nowhere.
  run_on_ui([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->flush();
  });
}

void Window::flush() {
  KELO_ASSERT_UI_THREAD();
  for (;;) {
    std::vector<OutboxFrame> frames;
    PageSink sink;
    FrameSink frame_sink;
    {
      std::lock_guard lock(out_mutex_);
      if (outbox_.empty()) {
        // Cleared under the same lock that found the outbox empty, so a frame posted at that
        // moment is either seen by this loop or schedules a new flush.
        flush_scheduled_ = false;
        break;
      }
      frames.swap(outbox_);
      sink = sink_;
      frame_sink = frame_sink_;
    }
    // A page attached through a sink (browser mode's connection, a test) takes the frames; else the
    // backend's own page, which a virtual window has not.
    if (frame_sink) {
      // Delivery happens unlocked, so a sink may post again; the loop then picks up the new frame.
      // With neither sink nor backend the batch is dropped.
      frame_sink(frames);
    } else if (sink) {
      for (const auto& frame : frames)
        sink(frame.text);
    } else if (backend_) {
      for (auto& frame : frames)
        backend_->deliver_frame(frame);
    }
  }
}

std::shared_ptr<Window> Windows::create(WindowOptions options) {
  std::shared_ptr<Window> window;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(options.label);
    // A label in use returns the existing window; the new options are ignored and on_created does
    // not run again.
    if (it != windows_.end()) return it->second;
    window = std::make_shared<Window>(options);
    windows_.emplace(options.label, window);
  }
  // The window is already registered and the lock released, so this callback can look it up and
  // attach a backend.
  if (on_created) on_created(*window, options);
  // A window no native host backs (browser mode, tests) keeps its placement in a virtual backend, so that
  // the code that places windows asks one interface in both modes.
  if (!window->backend()) window->set_backend(std::make_unique<VirtualWindowBackend>(options));
  return window;
}

std::shared_ptr<Window> Windows::get(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> Windows::all() const {
  std::lock_guard lock(mutex_);
  // The copied shared pointers keep the windows alive for the caller even if they are removed
  // meanwhile.
  std::vector<std::shared_ptr<Window>> out;
  out.reserve(windows_.size());
  for (const auto& [label, window] : windows_)
    out.push_back(window);
  return out;
}

std::optional<Monitor> Windows::monitor_for(const std::string& label) const {
  if (monitor_of) return monitor_of(label);
  return kVirtualMonitor;
}

void Windows::remove(const std::string& label) {
  KELO_ASSERT_UI_THREAD();
  std::shared_ptr<Window> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // Holds the window alive through its handlers, although get no longer finds the label by then.
    removed = std::move(it->second);
    windows_.erase(it);
  }
  // Outside the lock: a handler may look at the registry.
  removed->run_destroy_handlers();
  if (on_removed) on_removed(label);
}

}  // namespace kelo::fw
