// An emulated shell-desktop state file that is there but cannot be read fails every desktop command with a
// text that names it, and stays exactly as it was: reading it as empty would let the next write replace it.
#include <sys/stat.h>
#include <unistd.h>

#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

using namespace std::chrono_literals;

struct Snapshot {
  bool exists = false;
  mode_t mode = 0;
  off_t size = 0;
  std::string bytes;  // regular files only
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot_of(const fs::path& path) {
  Snapshot s;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.mode = st.st_mode;
  s.size = st.st_size;
  if (S_ISREG(st.st_mode)) s.bytes = read_text(path);
  return s;
}

class ShellStateUnreadableTest : public DesktopTest {};

TEST_F(ShellStateUnreadableTest, EveryDesktopCommandFailsAndTheFileIsLeftAsItIs) {
  const fs::path state = platform::shell_emu_path();
  struct Case {
    const char* name;
    bool needs_permissions;  // root reads a file of mode 000
    std::function<void()> make;
  };
  const std::string members = R"({"values":{"HideIcons":1},"view":{"generation":3},"mine":"keep"})";
  const Case cases[] = {
      {"mode 000", true,
       [&] {
         write_text(state, members);
         fs::permissions(state, fs::perms::none);
       }},
      // Past the size cap: a real, regular file that the reader refuses, whoever runs the test.
      {"over the size cap", false,
       [&] {
         write_text(state, members);
         ASSERT_EQ(::truncate(state.c_str(), off_t{65} << 20), 0);
       }},
      {"a FIFO", false, [&] { ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0); }},
      {"a folder", false, [&] { fs::create_directories(state / "inside"); }},
  };
  const std::string named = "cannot read the shell desktop state " + state.string() + ": ";
  struct Command {
    const char* name;
    Json args;
    std::string error;  // a part of the answer
  };
  const Command commands[] = {
      {"desktop_icons_snapshot", Json::object(), named},
      {"desktop_view_state", Json::object(), named},
      {"desktop_shell_items", Json::object(), named},
      {"desktop_icons_move", {{"items", Json::parse(R"([{"path":"/x","x":0,"y":0}])")}}, named},
      {"desktop_set_view_flags", {{"autoArrange", true}}, named},
      // Its text carries a status code only.
      {"desktop_set_show_icons", {{"show", true}}, "无法写入显示桌面图标设置（错误 5）"},
  };
  for (const auto& c : cases) {
    if (c.needs_permissions && ::geteuid() == 0) {
      std::printf("skipped \"%s\": running as root, which reads any file\n", c.name);
      continue;
    }
    fs::create_directories(state.parent_path());
    c.make();
    const Snapshot before = snapshot_of(state);
    for (const auto& command : commands) {
      // Bounded: a reader that blocks on the FIFO leaves the call unanswered.
      Answer a = bridge.invoke(command.name, command.args, "main", 5s);
      EXPECT_FALSE(a.ok) << c.name << ", " << command.name;
      EXPECT_NE(a.error().find(command.error), std::string::npos)
          << c.name << ", " << command.name << ": " << a.error();
    }
    EXPECT_TRUE(snapshot_of(state) == before) << c.name;
    std::error_code ec;
    fs::permissions(state, fs::perms::owner_all, ec);
    fs::remove_all(state, ec);
  }
}

}  // namespace
}  // namespace kelo::desktop::testing
