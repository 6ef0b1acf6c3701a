#include "shell/properties.hpp"

#include "framework/args.hpp"
#include "platform/file_manager_dbus.hpp"
#include "shell/menu_targets.hpp"

namespace kelo::shell {

namespace {

// What went wrong, as a sentence of its own, before the bus's words for it.
std::string properties_failure(const platform::FileManagerError& error) {
  using Cause = platform::FileManagerError::Cause;
  switch (error.cause) {
    case Cause::NoDisplay:
      return error.text;
    case Cause::NoBus:
      if (error.text.empty()) return "没有可用的会话总线（D-Bus），无法请桌面的文件管理器显示属性";
      return "没有可用的会话总线（D-Bus），无法请桌面的文件管理器显示属性：" + error.text;
    case Cause::NoFileManager:
      return "会话总线上没有能显示属性的文件管理器：" + error.text;
    case Cause::Failed:
      break;
  }
  return "桌面的文件管理器没能显示属性：" + error.text;
}

}  // namespace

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
  platform::show_item_properties(uris, [reply](std::expected<void, platform::FileManagerError> shown) {
    if (shown) {
      reply.ok(nullptr);
    } else {
      reply.err("打开属性失败: " + properties_failure(shown.error()));
    }
  });
  return nullptr;
}

}  // namespace kelo::shell
