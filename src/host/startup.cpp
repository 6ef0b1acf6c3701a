#include "host/startup.hpp"

#include <pthread.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <glib-unix.h>
#include <glib.h>
#include <gtk/gtk.h>

#include "boards/subsystem.hpp"
#include "core/atomic_write.hpp"
#include "core/now_ms.hpp"
#include "desktop/new_tile_request.hpp"
#include "desktop/subsystem.hpp"
#include "files/folder_picker.hpp"
#include "files/subsystem.hpp"
#include "framework/app.hpp"
#include "framework/rendering_policy.hpp"
#include "framework/runtime.hpp"
#include "framework/settings_document.hpp"
#include "framework/transport/loopback.hpp"
#include "framework/tray.hpp"
#include "framework/updater.hpp"
#include "framework/windows_native.hpp"
#include "host/desktop_verb.hpp"
#include "host/dispatcher.hpp"
#include "host/launch_switches.hpp"
#include "host/main_window.hpp"
#include "host/serve_port.hpp"
#include "host/setup.hpp"
#include "platform/display.hpp"
#include "platform/own_environment.hpp"
#include "platform/paths.hpp"
#include "platform/pointer.hpp"
#include "platform/single_instance.hpp"
#include "platform/theme.hpp"
#include "shell/subsystem.hpp"

namespace kelo::host {

namespace {

// A start with "--new-tile-at" leaves its request for the running instance (or for itself); every failure
// abandons the request without a word.
void write_new_tile_request() {
  auto pointer = platform::pointer_position();
  if (!pointer) return;
  desktop::PendingTile tile{pointer->x, pointer->y, static_cast<std::uint64_t>(core::now_ms())};
  (void)desktop::write_new_tile_request(tile);
}

// The application context: the compiled-in configuration and front end. Everything in it is fixed data; it is
// checked once, on a thread with an 8 MiB stack as the framework builds it, before the first window exists.
bool build_application_context() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread{};
  static bool built = false;
  const int rc = pthread_create(
      &thread, &attr,
      [](void*) -> void* {
        fw::name_this_thread("kelo-context");
        built = true;
        return nullptr;
      },
      nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    return false;
  }
  pthread_join(thread, nullptr);
  if (!built) std::fprintf(stderr, "the generated application context failed during its creation\n");
  return built;
}

// Browser mode's server: on the port asked for, else on the last run's port while it is free, else on a free
// one; the port taken is remembered for the next run. A failure is reported here.
std::unique_ptr<fw::transport::LoopbackServer> serve(fw::App& app, std::optional<int> port,
                                                     const fw::DispatchFn& dispatch_fn) {
  if (!port) {
    if (const auto last = last_serve_port()) {
      if (auto started = fw::transport::LoopbackServer::start(app, *last, dispatch_fn)) {
        remember_serve_port((*started)->port());
        return std::move(*started);
      }
    }
  }
  auto started = fw::transport::LoopbackServer::start(app, port.value_or(0), dispatch_fn);
  if (!started) {
    std::fprintf(stderr, "error while building Kelo: 无法在 127.0.0.1:%d 上提供页面：%s\n", port.value_or(0),
                 started.error().c_str());
    return nullptr;
  }
  remember_serve_port((*started)->port());
  return std::move(*started);
}

gboolean on_exit_signal(gpointer data) {
  static_cast<fw::App*>(data)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

int run_loop(fw::App& app) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  app.on_exit_requested = [&app, loop](int) {
    handle_exit_request(app);
    g_main_loop_quit(loop);
  };
  g_main_loop_run(loop);
  app.on_exit_requested = nullptr;
  return app.exit_code().value_or(0);
}

}  // namespace

void remove_left_document_temporaries() {
  const auto data = platform::data_dir();
  const std::vector<std::filesystem::path> keep{
      core::temp_sibling(desktop::pending_new_tile_path(), "json.tmp")};
  core::remove_left_temp_siblings(data, "json.tmp", keep);
  core::remove_left_temp_siblings(data / "boards", "json.tmp", keep);
}

int run(std::vector<std::string> args) {
  // Asking for the usage or the version starts nothing and leaves nothing behind.
  const auto switches = parse_startup_switches(args);
  if (!switches) {
    std::fprintf(stderr, "%s\n", switches.error().c_str());
    return 2;
  }
  if (switches->help) {
    std::fwrite(kUsageText.data(), 1, kUsageText.size(), stdout);
    return 0;
  }
  if (switches->version) {
    std::printf("Kelo %s\n", KELO_VERSION);
    return 0;
  }
  // Programs Kelo starts must not inherit a switch that turns a web-view runtime into a script runner.
  if (unsetenv("ELECTRON_RUN_AS_NODE") != 0)
    std::fprintf(stderr, "清除 ELECTRON_RUN_AS_NODE 失败：%s\n", std::strerror(errno));
  // Before any thread runs: the web views' processes inherit it, the programs Kelo starts go without it.
  platform::set_own_environment();
  fw::set_ui_thread();
  const bool new_tile = has_launch_switch(args, kNewTileSwitch);
  if (new_tile) write_new_tile_request();

  const bool native = !switches->serve && platform::display_available();
  auto instance = platform::SingleInstance::acquire();
  if (!instance) {
    // Handing over to nobody and ending with 0 would look like a running instance while none runs.
    if (!instance.error().running) {
      std::fprintf(stderr, "kelo: %s\n", instance.error().cause.c_str());
      return 101;
    }
    if (new_tile) return 0;
    // A running browser-mode instance is only reachable through its address, token and all.
    const std::string address = platform::SingleInstance::hand_over(!native);
    if (!native) std::fprintf(stderr, "kelo：本用户已有 Kelo 在运行\n");
    if (!address.empty()) {
      std::printf("%s\n", address.c_str());
      std::fflush(stdout);
    }
    return 0;
  }
  remove_left_document_temporaries();
  // Before GTK and before any thread: what the display paints with decides a few variables of the process,
  // and so does whether the see-through desktop layer may come up in this run (its first tile may be added
  // while the run goes on, so the take-over setting alone decides).
  if (native) fw::set_rendering_environment(fw::desktop_takeover_enabled());
  register_desktop_verb();

  auto app = std::make_unique<fw::App>();
  app->args = std::move(args);
  fw::install_updater(*app);
  // Every subsystem registers its states before the first command can arrive.
  files::startup(*app);
  shell::startup(*app);
  offer_desktop_verb(*app);
  boards::startup(*app);
  desktop::startup(*app);
  if (!build_application_context()) return 101;

  auto dispatch_fn = [](fw::Invocation inv) { dispatch(std::move(inv)); };
  std::unique_ptr<fw::transport::LoopbackServer> server;
  if (native) {
    if (!gtk_init_check(nullptr, nullptr)) {
      std::fprintf(stderr, "error while building Kelo: 无法连接图形显示\n");
      return 101;
    }
    platform::follow_colour_scheme();
    fw::install_native_windows(
        *app, {.dispatch = dispatch_fn, .on_page_load = [&a = *app](fw::Window& w, bool finished) {
                 reveal_main_window_on_load(a, w, finished);
               }});
  } else {
    auto started = serve(*app, switches->port, dispatch_fn);
    if (!started) return 101;
    server = std::move(started);
  }

  // From here on a termination signal is an exit request like any other (it is handled once the loop runs,
  // and the address printed below tells a waiting caller that the loop is about to).
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(sig, on_exit_signal, app.get());

  if (auto setup = setup_app(*app, {.native = native}); !setup) {
    std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
    return 101;
  }
  (*instance)->listen(
      {.activate = [&a = *app, native] { hand_over_to_main_window(a, native && fw::tray_shown()); },
       .address = [&server] { return server ? server->main_page_url() : std::string(); }});
  if (server) {
    std::printf("%s\n", server->main_page_url().c_str());
    std::fflush(stdout);
  }
  const int code = run_loop(*app);
  // The process ends with _exit right after: nothing is torn down, so detached threads never meet destroyed
  // state.
  (void)app.release();
  (void)server.release();
  (void)instance->release();
  return code;
}

}  // namespace kelo::host
