#include "platform/settings_pages.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace kelo::platform {

namespace {

enum class Desktop { Gnome, Kde, Xfce };

constexpr Desktop kAllDesktops[] = {Desktop::Gnome, Desktop::Kde, Desktop::Xfce};

std::vector<Argv> commands_of(Desktop desktop, SettingsPage page) {
  const bool display = page == SettingsPage::Display;
  switch (desktop) {
    case Desktop::Gnome:
      // The background panel is where GNOME keeps its appearance settings.
      return {{"gnome-control-center", display ? "display" : "background"}};
    case Desktop::Kde: {
      const std::string module = display ? "kcm_kscreen" : "kcm_lookandfeel";
      return {{"kcmshell6", module}, {"kcmshell5", module}, {"systemsettings", module}};
    }
    case Desktop::Xfce:
      return {{display ? "xfce4-display-settings" : "xfce4-appearance-settings"}};
  }
  return {};
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool desktop_named(std::string_view name, Desktop& out) {
  if (ascii_iequals(name, "GNOME") || ascii_iequals(name, "Unity")) {
    out = Desktop::Gnome;
  } else if (ascii_iequals(name, "KDE")) {
    out = Desktop::Kde;
  } else if (ascii_iequals(name, "XFCE")) {
    out = Desktop::Xfce;
  } else {
    return false;
  }
  return true;
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<Argv> settings_page_commands(SettingsPage page, std::string_view current_desktop) {
  std::vector<Desktop> order;
  auto add = [&order](Desktop d) {
    for (Desktop have : order)
      if (have == d) return;
    order.push_back(d);
  };
  while (!current_desktop.empty()) {
    const auto colon = current_desktop.find(':');
    Desktop d{};
    if (desktop_named(current_desktop.substr(0, colon), d)) add(d);
    current_desktop =
        colon == std::string_view::npos ? std::string_view() : current_desktop.substr(colon + 1);
  }
  for (Desktop d : kAllDesktops)
    add(d);
  std::vector<Argv> out;
  for (Desktop d : order)
    for (auto& argv : commands_of(d, page))
      out.push_back(std::move(argv));
  return out;
}

std::string find_on_path(std::string_view program, std::string_view path_variable) {
  while (!path_variable.empty()) {
    const auto colon = path_variable.find(':');
    const auto folder = path_variable.substr(0, colon);
    path_variable = colon == std::string_view::npos ? std::string_view() : path_variable.substr(colon + 1);
    // A relative entry would let the working folder decide what runs.
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate(folder);
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(program);
    if (is_executable_file(candidate)) return candidate;
  }
  return {};
}

std::expected<void, int> open_settings_page(SettingsPage page) {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const char* path = std::getenv("PATH");
  for (const auto& argv : settings_page_commands(page, desktop ? desktop : "")) {
    const std::string program = find_on_path(argv[0], path ? path : "");
    if (program.empty()) continue;
    std::vector<char*> c_argv;
    for (const auto& a : argv)
      c_argv.push_back(const_cast<char*>(a.c_str()));
    c_argv.push_back(nullptr);

    // The child must not inherit whatever signals the calling worker blocks.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, c_argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) return std::unexpected(err);
    // Nobody waits for the settings program; a detached reaper keeps it from lingering as a zombie.
    try {
      std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    } catch (...) {
    }
    return {};
  }
  return std::unexpected(ENOENT);
}

}  // namespace kelo::platform
