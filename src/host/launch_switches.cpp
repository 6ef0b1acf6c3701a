/*
 * Examines the argument list, whose first element is taken to be the program's path and skipped.
 * One function looks for a single switch anywhere in the list; the other walks it in order and
 * collects the startup choices, stopping at the first bad port. The two are independent: the
 * desktop and new-tile switches pass through the parser without effect and are found by the
 * search.
 */
#include "host/launch_switches.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace kelo::host {

namespace {

std::optional<int> parse_port(std::string_view text) {
  int port = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be a number: "80x" stops early, an empty text or "+80" does not parse, and
  // "70000" parses but is out of range.
  if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

bool has_launch_switch(const std::vector<std::string>& args, std::string_view switch_name) {
  // Needed because begin() + 1 is not valid on an empty list.
  if (args.empty()) return false;
  return std::any_of(args.begin() + 1, args.end(), [&](const std::string& a) { return a == switch_name; });
}

std::expected<StartupSwitches, std::string> parse_startup_switches(const std::vector<std::string>& args) {
  StartupSwitches out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      // Switches read earlier keep their effect on the result: "--serve --help" returns with both
      // set.
      return out;
    }
    if (arg == "--version") {
      out.version = true;
    } else if (arg == "--serve") {
      out.serve = true;
    } else if (arg == "--port" || arg.starts_with("--port=")) {
      // Taking the next argument also advances i, so the loop does not read the value again as a
      // switch. The 7 is the length of "--port=".
      const std::string_view value =
          arg == "--port" ? (i + 1 < args.size() ? std::string_view(args[++i]) : std::string_view())
                          : arg.substr(7);
      // "--port=" with nothing after it passes this test and gets the bad-value message below
      // instead.
      if (value.empty() && arg == "--port") return std::unexpected("kelo：--port 后缺少端口号（0 到 65535）");
      const auto port = parse_port(value);
      if (!port)
        return std::unexpected("kelo：--port 的值“" + std::string(value) + "”不是 0 到 65535 之间的端口号");
      // A repeated switch overwrites the earlier one, so the last port wins.
      out.port = *port;
    }
  }
  return out;
}

// Short, as a Linux tool's usage is: what each switch does as a user meets it.
const std::string_view kUsageText =
    "用法：kelo [选项]\n"
    "\n"
    "启动 Kelo。已有 Kelo 在运行时只通知它，随即退出；浏览器模式下打印它的地址。\n"
    "\n"
    "选项：\n"
    "  --serve         浏览器模式：不开窗口，在 127.0.0.1 上提供页面，并打印主页面的地址\n"
    "                  （含本次运行的令牌）；没有显示器时也以此模式运行\n"
    "  --port N        浏览器模式的端口，0 为任一空闲端口；不给时沿用上次的端口，\n"
    "                  被占用时换一个空闲的\n"
    "  --desktop       打开桌面层，主窗口保持隐藏（桌面层打不开时显示主窗口）\n"
    "  --new-tile-at   在鼠标指针所在处的桌面上新建一个格子\n"
    "  --version       打印版本后退出\n"
    "  -h, --help      打印本说明后退出\n"
    "\n"
    "环境变量：\n"
    "  KELO_GPU=1|0    窗口强制用 / 不用 GPU 绘制（不设时自动判断）\n";

}  // namespace kelo::host
