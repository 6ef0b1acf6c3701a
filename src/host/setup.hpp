#pragma once
// The setup step: what start-up does once the run loop exists, in its fixed order.
#include <expected>
#include <string>

namespace kelo::fw {
class App;
}

namespace kelo::host {

struct SetupOptions {
  bool native = false;  // GTK windows and a tray; otherwise browser mode's virtual windows
};

std::expected<void, std::string> setup_app(fw::App& app, const SetupOptions& options);

// Every exit request passes here before the loop ends.
void handle_exit_request(fw::App& app);

}  // namespace kelo::host
