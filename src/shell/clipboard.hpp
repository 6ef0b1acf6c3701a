#pragma once
// The file clipboard shared with other file managers: cut or copied paths.
#include <memory>

#include "framework/app.hpp"
#include "framework/ipc.hpp"
#include "platform/file_clipboard.hpp"

namespace kelo::shell {

// The clipboard the commands use, chosen on first use: the desktop's when GTK has a display open, else one
// kept in this process. Tests may manage their own before the first command.
struct FileClipboardState {
  std::unique_ptr<platform::FileClipboard> clipboard;
};

platform::FileClipboard& file_clipboard(fw::App& app);

// {paths, cut}
core::OrderedJson clipboard_files_json(const platform::ClipboardFileList& files);

// clipboard_set_files {paths, cut}: null.
fw::CommandResult cmd_clipboard_set_files(fw::Invocation& inv);
// clipboard_get_files: {paths, cut}. The desktop's clipboard answers when its owner has sent the data, so the
// call is answered through its reply; the value returned is never delivered.
fw::CommandResult cmd_clipboard_get_files(fw::Invocation& inv);

}  // namespace kelo::shell
