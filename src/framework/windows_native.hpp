#pragma once
// Native windows: a GtkWindow with a WebKitWebView for every window the registry creates, pages from the
// "kelo" scheme, the page bridge over script messages, native file drops as the bridge's events.
#include <functional>
#include <string>

#include "framework/page_channel.hpp"

typedef struct _GtkWindow GtkWindow;

namespace kelo::fw {

class App;
class Window;

struct NativeHostOptions {
  DispatchFn dispatch;
  // Runs for every finished (and started) load of a window's page: the main window's reveal hook.
  std::function<void(Window& window, bool finished)> on_page_load;
};

// From now on every window that app.windows().create() makes is a native one. Needs gtk_init first.
void install_native_windows(App& app, NativeHostOptions options);

// The GtkWindow behind a label, for dialogs that must be modal to it; null in browser mode or when unknown.
GtkWindow* native_window_of(App& app, const std::string& label);

}  // namespace kelo::fw
