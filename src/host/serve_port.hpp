#pragma once
// Browser mode's port between runs. A browser keys a page's local storage by its origin, port included, so
// the page's own preferences survive a restart only on the same port: a start without "--port" takes the
// last one again while it is free.
#include <optional>

namespace kelo::host {

// The port the last browser-mode run served on, when one is recorded.
std::optional<int> last_serve_port();

// Records the port this run serves on; a failure only costs the next run its preferences.
void remember_serve_port(int port);

}  // namespace kelo::host
