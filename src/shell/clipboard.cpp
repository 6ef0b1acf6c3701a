#include "shell/clipboard.hpp"

#include <utility>

#include "core/errors.hpp"
#include "files/path_check.hpp"
#include "framework/args.hpp"

namespace kelo::shell {

platform::FileClipboard& file_clipboard(fw::App& app) {
  if (auto* state = app.try_state<FileClipboardState>()) return *state->clipboard;
  auto state = std::make_shared<FileClipboardState>();
  state->clipboard = platform::make_file_clipboard();
  app.manage(state);
  return *app.state<FileClipboardState>().clipboard;
}

core::OrderedJson clipboard_files_json(const platform::ClipboardFileList& files) {
  core::OrderedJson j = core::OrderedJson::object();
  j["paths"] = files.paths;
  j["cut"] = files.cut;
  return j;
}

fw::CommandResult cmd_clipboard_set_files(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  auto cut = args.req<bool>("cut");
  if (!args) return args.failure();
  if (paths.empty()) return std::unexpected(std::string("没有要复制的项目"));
  // Another program pastes what is on the clipboard: a path cut short at a NUL or resolved against some
  // working folder would make it act on an item the page never named.
  for (const auto& path : paths)
    if (const int refused = files::path_refusal(path)) return std::unexpected(core::os_error_text(refused));
  if (auto written = file_clipboard(*inv.app).write(paths, cut); !written)
    return std::unexpected(written.error());
  return core::OrderedJson(nullptr);
}

fw::CommandResult cmd_clipboard_get_files(fw::Invocation& inv) {
  // Taking the reply leaves the dispatcher nothing to answer: the read answers instead.
  fw::Reply reply = fw::take_reply(inv);
  file_clipboard(*inv.app).read([reply](std::expected<platform::ClipboardFileList, std::string> files) {
    if (files) {
      reply.ok(clipboard_files_json(*files));
    } else {
      reply.err(files.error());
    }
  });
  return core::OrderedJson(nullptr);
}

}  // namespace kelo::shell
