/*
 * Carries out the operations a page may ask of the framework: acting on its own window,
 * subscribing to events, reading the version, and running bodies registered from elsewhere.
 * run_framework_op checks access first, then picks a handler by the name's prefix; registered
 * bodies come last and run on the blocking pool. The registered bodies and the page subscriptions
 * live in one state object held by the App, and its mutex guards both. Closing is a conversation:
 * a listening page is offered the request first, and the window goes only when the page confirms
 * or nobody listens.
 */
#include "framework/framework_ops.hpp"
#include "core/errors.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "framework/acl.hpp"
#include "framework/app.hpp"
#include "framework/events.hpp"
#include "framework/runtime.hpp"

namespace kelo::fw {

namespace {

// Guarded as a whole by its mutex, which is released before a registered body runs or an event is
// sent.
struct FrameworkOpsState {
  std::mutex mutex;
  std::map<std::string, FrameworkOpBody, std::less<>> extra_ops;
  // label -> (listener id -> event name)
  std::map<std::string, std::map<std::uint64_t, std::string>, std::less<>> listeners;
  // One counter serves all windows and is never reset, so an id is not handed out again after its
  // listener or its page is gone.
  std::uint64_t next_listener_id = 1;
};

// Creates the state on first use, so a body can be registered before any page has asked for an
// operation.
FrameworkOpsState& ops_state(App& app) {
  if (auto* found = app.try_state<FrameworkOpsState>()) return *found;
  app.manage(std::make_shared<FrameworkOpsState>());
  return app.state<FrameworkOpsState>();
}

constexpr std::array<std::string_view, 8> kResizeDirections = {"East",  "North",     "NorthEast", "NorthWest",
                                                               "South", "SouthEast", "SouthWest", "West"};

std::shared_ptr<Window> window_of(App& app, const std::string& label) {
  return app.windows().get(label);
}

std::string no_window_text(const std::string& label) {
  return "window \"" + label + "\" not found";
}

// The caller's shared pointer keeps the window alive while it leaves the registry, and the empty
// task on the UI thread holds another copy until the tasks queued before it have run. Dropping
// that task could destroy the window with its last answer unsent.
void close_window(App& app, const std::string& label, const std::shared_ptr<Window>& window) {
  window->hide();
  if (auto* backend = window->backend()) backend->close();
  app.windows().remove(label);
  // Frames already in its outbox (the close answer among them) still leave: the flush was queued first.
  run_on_ui([window] {});
  forget_page_listeners(app, label);
}

// A nullptr result is a success with nothing to report. The window is looked up before the name is
// examined, so a missing window is reported even for an unknown operation.
CommandResult window_op(App& app, const std::string& label, std::string_view op, const core::Json& args) {
  auto window = window_of(app, label);
  if (!window) return std::unexpected(no_window_text(label));
  if (op == "window.hide") {
    window->hide();
    return nullptr;
  }
  if (op == "window.minimize") {
    window->minimize();
    return nullptr;
  }
  if (op == "window.start_dragging") {
    if (auto* backend = window->backend()) backend->start_dragging();  // a virtual window has nothing to drag
    return nullptr;
  }
  if (op == "window.start_resize_dragging") {
    // Anything but an object yields end(), so missing arguments and a missing direction fail the
    // same test. The match is case-sensitive: "East" passes, "east" does not.
    const auto it = args.is_object() ? args.find("direction") : args.end();
    const bool known = it != args.end() && it->is_string() &&
                       std::find(kResizeDirections.begin(), kResizeDirections.end(),
                                 it->get_ref<const std::string&>()) != kResizeDirections.end();
    if (!known) return std::unexpected(std::string("unknown resize direction"));
    if (auto* backend = window->backend()) backend->start_resize_dragging(it->get_ref<const std::string&>());
    return nullptr;
  }
  if (op == "window.toggle_maximize") {
    window->toggle_maximize();
    const WindowState s = window->state();
    core::OrderedJson size = core::OrderedJson::object();
    size["width"] = s.width;
    size["height"] = s.height;
    // Sent before this function returns its answer, so the page receives the new size ahead of the
    // reply to its call.
    emit_to(app, label, kWindowResizedEvent, size);
    return nullptr;
  }
  if (op == "window.is_maximized") return window->is_maximized();
  // An unknown "window." name that passed the access check gets the same text as a refused one.
  return std::unexpected(acl::denied_text(op, label));
}

// A page that listens for the close request decides about it, and confirms with requestHandled once no
// handler prevented it. The answer goes out before the window leaves the registry, since answers travel
// through the window's outbox.
void close_op(App& app, const std::string& label, const core::Json& args, const Reply& reply) {
  auto window = window_of(app, label);
  if (!window) {
    reply.err(no_window_text(label));
    return;
  }
  // A listening page's first call comes without requestHandled, so it is offered the request and
  // the window stays. Its second call, with requestHandled true, skips the offer and closes the
  // window; without that flag the page would be asked again each time.
  const bool handled = args.is_object() && args.value("requestHandled", false) == true;
  if (!handled && offer_close_request(app, label)) {
    reply.ok(nullptr);
    return;
  }
  reply.ok(nullptr);
  close_window(app, label, window);
}

CommandResult event_op(App& app, const std::string& label, std::string_view op, const core::Json& args) {
  auto& st = ops_state(app);
  if (op == "event.listen") {
    const auto it = args.is_object() ? args.find("event") : args.end();
    if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
      return std::unexpected(std::string("event.listen needs an event name"));
    std::lock_guard lock(st.mutex);
    const std::uint64_t id = st.next_listener_id++;
    // Creates the window's entry on its first subscription. Listening twice to one event gives two
    // ids, and the page counts as listening until both are removed.
    st.listeners[label][id] = it->get<std::string>();
    return id;
  }
  const auto it = args.is_object() ? args.find("id") : args.end();
  // Ids are unsigned, so a negative number, a fraction or a string is refused here rather than
  // converted.
  if (it == args.end() || !it->is_number_unsigned())
    return std::unexpected(std::string("event.unlisten needs a listener id"));
  std::lock_guard lock(st.mutex);
  // Only the calling window's own listeners are searched, so a page cannot remove another's. An id
  // that is already gone still answers success.
  if (auto found = st.listeners.find(label); found != st.listeners.end())
    found->second.erase(it->get<std::uint64_t>());
  return nullptr;
}

}  // namespace

// Must be called on the UI thread. The access check precedes the dispatch, so a denied page learns
// nothing about whether the operation exists.
void run_framework_op(App& app, const std::string& label, std::string_view op, const core::Json& args,
                      const Reply& reply) {
  KELO_ASSERT_UI_THREAD();
  if (!acl::allowed(label, op)) {
    reply.err(acl::denied_text(op, label));
    return;
  }
  try {
    if (op == "window.close") {
      close_op(app, label, args, reply);
    } else if (op.starts_with("window.")) {
      reply.answer(window_op(app, label, op, args));
    } else if (op.starts_with("event.")) {
      reply.answer(event_op(app, label, op, args));
    } else if (op == "app.version") {
      reply.ok(KELO_VERSION);
    } else {
      // The body is copied out under the lock and runs without it, so a slow operation does not
      // hold up subscriptions, and replacing the body meanwhile does not disturb the running one.
      FrameworkOpBody body;
      {
        auto& st = ops_state(app);
        std::lock_guard lock(st.mutex);
        if (auto it = st.extra_ops.find(op); it != st.extra_ops.end()) body = it->second;
      }
      if (!body) {
        reply.err(std::string(op) + " is not available in this build");
        return;
      }
      // These go to the network and the disk; the UI thread must stay free to deliver their events.
      spawn_blocking([&app, label, args, reply, body = std::move(body)] {
        // The outer handler cannot see an exception thrown on a pool thread, so the task turns it
        // into an error answer itself.
        try {
          reply.answer(body(app, label, args));
        } catch (const std::exception& e) {
          reply.err(core::exception_text(e));
        }
      });
    }
  } catch (const std::exception& e) {
    reply.err(core::exception_text(e));
  }
}

// A second call with the same name replaces the body. Names starting with "window." or "event.",
// and "app.version", are matched earlier in the dispatch, so a body set under one of them is never
// reached.
void set_framework_op(App& app, std::string op, FrameworkOpBody body) {
  auto& st = ops_state(app);
  std::lock_guard lock(st.mutex);
  st.extra_ops[std::move(op)] = std::move(body);
}

bool page_listens(App& app, const std::string& label, std::string_view event) {
  auto& st = ops_state(app);
  std::lock_guard lock(st.mutex);
  auto found = st.listeners.find(label);
  if (found == st.listeners.end()) return false;
  for (const auto& [id, name] : found->second)
    if (name == event) return true;
  return false;
}

bool offer_close_request(App& app, const std::string& label) {
  if (!page_listens(app, label, kWindowCloseRequestedEvent)) return false;
  const auto& quits = app.windows().close_quits;
  core::Json payload = nullptr;
  // The hook may be unset; the payload then stays null, as it does when closing this window would
  // not end the program.
  if (quits && quits(label)) payload = core::Json{{"quits", true}};
  emit_to(app, label, kWindowCloseRequestedEvent, payload);
  return true;
}

void forget_page_listeners(App& app, const std::string& label) {
  auto& st = ops_state(app);
  std::lock_guard lock(st.mutex);
  st.listeners.erase(label);
}

}  // namespace kelo::fw
