#include "shell/properties.hpp"

#include "framework/args.hpp"
#include "platform/file_manager_dbus.hpp"
#include "shell/menu_targets.hpp"

namespace kelo::shell {

fw::CommandResult cmd_show_properties_cmd(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  if (!args) return args.failure();
  if (paths.empty()) return std::unexpected(std::string("未选择项目"));

  auto targets = resolve_targets(paths);
  if (!targets)
    return std::unexpected(
        std::string(targets.error() == TargetFailure::Unparsed ? "无法解析路径" : "无法解析父目录"));
  // One sheet covers the items of the first one's folder, as the shell's own menu would.
  std::vector<std::string> uris;
  for (const auto& target : targets->items) {
    if (target.uri.empty()) return std::unexpected(std::string("该项目没有“属性”命令"));
    uris.push_back(target.uri);
  }

  fw::Reply reply = fw::take_reply(inv);
  platform::show_item_properties(uris, [reply](std::expected<void, std::string> shown) {
    if (shown) {
      reply.ok(nullptr);
    } else {
      reply.err("打开属性失败: " + shown.error());
    }
  });
  return nullptr;
}

}  // namespace kelo::shell
