#pragma once
// A host with the board store and the desktop's state on the test's own data folder, the emulated shell
// desktop seeded and observed through its file under the same lock Kelo takes, and the desktop window closed
// again after each test.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "boards/subsystem.hpp"
#include "core/json.hpp"
#include "desktop/native_icons.hpp"
#include "desktop/subsystem.hpp"
#include "framework/settings_document.hpp"
#include "platform/paths.hpp"
#include "platform/shell_desktop_emu.hpp"
#include "support/test_bridge.hpp"

namespace kelo::desktop::testing {

namespace fs = std::filesystem;
using core::Json;
using test::Answer;
using test::TestBridge;

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Edits the emulation file as another process would: flock on the lock file, read, write a sibling, rename.
inline void edit_shell(const std::function<void(Json&)>& change) {
  const fs::path path = platform::shell_emu_path();
  fs::create_directories(path.parent_path());
  const int fd = ::open(platform::shell_emu_lock_path(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Json state = Json::object();
  if (fs::exists(path)) state = Json::parse(read_text(path));
  change(state);
  const fs::path tmp = path.string() + ".test-tmp";
  write_text(tmp, state.dump(2));
  fs::rename(tmp, path);
  ::close(fd);
}

inline Json shell_state() {
  const fs::path path = platform::shell_emu_path();
  const int fd = ::open(platform::shell_emu_lock_path(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::flock(fd, LOCK_EX);
  Json state = fs::exists(path) ? Json::parse(read_text(path)) : Json::object();
  if (fd >= 0) ::close(fd);
  return state;
}

inline bool list_visible() {
  const Json state = shell_state();
  return state.value("/list_view/visible"_json_pointer, true);
}

class DesktopTest : public ::testing::Test {
 public:
  void SetUp() override {
    data = platform::data_dir();
    fs::remove_all(data);
    fs::remove(platform::shell_emu_path());
    boards::startup(bridge.app());
    desktop::startup(bridge.app());
  }

  void TearDown() override {
    // Ends the watchers and the guard of this test before the app goes.
    bridge.invoke("close_desktop_window");
    restore_native_icons();
    // The icon watcher notices the closing within its 40 ms pause; it must be gone before the app is.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }

  void put_desktop_board(int tiles) {
    Json doc = {{"id", "desktop"}, {"name", "桌面"}, {"tiles", Json::array()}};
    for (int i = 0; i < tiles; ++i)
      doc["tiles"].push_back({{"id", "t" + std::to_string(i)}});
    write_text(data / "boards" / "desktop.json", doc.dump(2));
  }

  void set_takeover(const Json& value) {
    write_text(fw::settings_path(), Json{{"desktop", {{"takeover", value}}}}.dump());
  }

  void set_monitors(const Json& monitors) {
    edit_shell([&](Json& s) { s["monitors"] = monitors; });
  }

  fs::path marker() const { return hidden_marker_path(); }

  Json window_state() {
    Answer a = bridge.invoke("test_desktop_window_state");
    EXPECT_TRUE(a.ok) << a.error();
    return a.value;
  }

  TestBridge bridge{{"main"}};
  fs::path data;
};

}  // namespace kelo::desktop::testing
