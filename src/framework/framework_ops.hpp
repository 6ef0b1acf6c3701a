#pragma once
// The framework's own operations that pages ask for ("window.minimize", "event.listen", "app.version", ...),
// as opposed to the program's commands. Each runs on the UI thread after the access check, except those set
// with set_framework_op.
#include <functional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "framework/ipc.hpp"

namespace kelo::fw {

class App;

// Events the framework sends a page about its own window. The native host sends the drag-and-drop ones.
inline constexpr std::string_view kWindowResizedEvent = "window://resized";
inline constexpr std::string_view kWindowCloseRequestedEvent = "window://close-requested";
inline constexpr std::string_view kDragEnterEvent = "window://drag-enter";
inline constexpr std::string_view kDragOverEvent = "window://drag-over";
inline constexpr std::string_view kDragDropEvent = "window://drag-drop";
inline constexpr std::string_view kDragLeaveEvent = "window://drag-leave";

// Checks the grant and runs op for the page of window label; answers through reply.
void run_framework_op(App& app, const std::string& label, std::string_view op, const core::Json& args,
                      const Reply& reply);

// A body for an operation that lives outside this module (the updater's check and install). It runs on the
// blocking pool, after the access check.
using FrameworkOpBody =
    std::function<CommandResult(App& app, const std::string& label, const core::Json& args)>;
void set_framework_op(App& app, std::string op, FrameworkOpBody body);

// Whether the page of window label subscribed to event (the close request is only offered to a page that
// listens for it).
bool page_listens(App& app, const std::string& label, std::string_view event);

// Offers the close of window label to its page, when the page listens for it; answers whether it did. The
// request's payload is {"quits": true} when closing that window ends the program (Windows::close_quits): the
// page then settles its pending work and lets the close go on, where it would otherwise keep the window.
bool offer_close_request(App& app, const std::string& label);

// The page of window label went away: its subscriptions go with it.
void forget_page_listeners(App& app, const std::string& label);

}  // namespace kelo::fw
