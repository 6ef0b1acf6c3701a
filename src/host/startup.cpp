#include "host/startup.hpp"

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>

#include <glib.h>

#include "framework/app.hpp"
#include "framework/runtime.hpp"
#include "framework/transport/loopback.hpp"
#include "framework/updater.hpp"
#include "host/dispatcher.hpp"
#include "platform/display.hpp"

namespace kelo::host {

namespace {

struct StartupSwitches {
  bool version = false;
  bool serve = false;
  int port = 0;
};

std::optional<int> parse_port(std::string_view text) {
  int port = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return std::nullopt;
  return port;
}

std::optional<StartupSwitches> parse_switches(const std::vector<std::string>& args) {
  StartupSwitches out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--version") {
      out.version = true;
    } else if (arg == "--serve") {
      out.serve = true;
    } else if (arg == "--port" || arg.starts_with("--port=")) {
      const std::string_view value =
          arg == "--port" ? (i + 1 < args.size() ? std::string_view(args[++i]) : std::string_view())
                          : arg.substr(7);
      auto port = parse_port(value);
      if (!port) {
        std::fprintf(stderr, "kelo: --port needs a number from 0 to 65535\n");
        return std::nullopt;
      }
      out.port = *port;
    }
  }
  return out;
}

// Browser mode: the windows are virtual records and the pages reach the host over the loopback server.
int run_browser_mode(fw::App& app, int port) {
  app.windows().create({.label = "main", .url = "index.html", .title = "Kelo"});
  auto server =
      fw::transport::LoopbackServer::start(app, port, [](fw::Invocation inv) { dispatch(std::move(inv)); });
  if (!server) {
    std::fprintf(stderr, "kelo: cannot serve on 127.0.0.1:%d: %s\n", port, server.error().c_str());
    return 1;
  }
  std::printf("%s\n", (*server)->main_page_url().c_str());
  std::fflush(stdout);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  app.on_exit_requested = [loop](int) { g_main_loop_quit(loop); };
  g_main_loop_run(loop);
  app.on_exit_requested = nullptr;
  g_main_loop_unref(loop);
  return app.exit_code().value_or(0);
}

}  // namespace

int run(std::vector<std::string> args) {
  fw::set_ui_thread();
  const auto switches = parse_switches(args);
  if (!switches) return 2;
  if (switches->version) {
    std::printf("Kelo %s\n", KELO_VERSION);
    return 0;
  }
  fw::App app;
  app.args = std::move(args);
  fw::install_updater(app);
  if (switches->serve || !platform::display_available()) return run_browser_mode(app, switches->port);
  // The native host (GTK windows with web views) takes this path once it exists; until then a display
  // changes nothing and the pages are served as in browser mode.
  return run_browser_mode(app, switches->port);
}

}  // namespace kelo::host
