#pragma once
// The top-level windows the X11 window manager lists, with the process each belongs to, and the manager's
// polite way of closing them. Each call opens its own connection, so any thread may call.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelo::platform {

struct ClientWindow {
  std::uint32_t id = 0;
  pid_t pid = 0;      // from _NET_WM_PID; 0 when the client does not say
  std::string title;  // _NET_WM_NAME, else WM_NAME; valid UTF-8, may be empty
};

// The manager's client list in its order; empty without an X display or a manager.
std::vector<ClientWindow> x11_client_windows();

// Asks the window manager to close the windows as its close button would. False when there is no display or
// the manager does not offer that request, so that the caller falls back to a signal.
bool x11_request_close(const std::vector<std::uint32_t>& windows);

}  // namespace kelo::platform
