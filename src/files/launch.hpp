#pragma once
// The launcher: the one place where the address line and the panes start files, folders, URIs and programs.
// Nothing here goes through a shell; a program's arguments become argv elements.
#include <expected>
#include <string>

namespace kelo::files {

// A program, launcher or URI that did not start: "无法打开“{file}”：{reason}。请检查程序名或是否已安装。".
// What opens with an application (a folder, a document) fails with "无法打开“{file}”：它的应用程序无法启动：
// {reason}" or, with no application for its type, "无法打开“{file}”：没有能打开此类文件的应用程序（{type}）".
// A program not run for its name fails with
// "无法打开“{file}”：这是一个程序，但它的名称看起来像其他类型的文件， 为安全起见没有运行它".
// With no display to show an application on, nothing that opens with one starts, and the failure reads
// "无法打开“{file}”：" and platform::no_display_for_apps's reason. A program Kelo runs itself still runs: it
// may well need no window (a tool that converts or copies files), and whether it does only it knows.
std::string launch_failure(const std::string& file, const std::string& reason);

// A URI with the desktop's handler for it; a failure reads "无法打开地址“{uri}”：{reason}".
std::expected<void, std::string> launch_uri(const std::string& uri, const std::string& working_dir);

// An existing path: a folder in the file manager; an executable ELF started directly when every name the
// user went through (the path's, named_as's, what links among them lead to) reads as a program's, as
// files::reads_as_program decides. Any other executable ELF opens as the document its own name claims (the
// type from the name alone, never from its bytes) and, when that names no type or no application takes it,
// is refused. A .desktop file is started only where the desktop trusts it
// (platform::desktop_trusts_launcher), else opened as text; any other file, scripts included, with the
// default application of its type. With parameters the file must be an executable whose every name reads as a
// program's or a script's (files::reads_as_program_or_script), started directly with them as its arguments;
// any other file is refused, since it would be opened without them. named_as is the path as the user named
// it, when that differs (a link); failures about the name show it.
std::expected<void, std::string> launch_path(const std::string& path, const std::string& parameters,
                                             const std::string& working_dir,
                                             const std::string& named_as = {});

// A bare program name found on PATH, started with the parameters as its arguments.
std::expected<void, std::string> launch_program(const std::string& name, const std::string& parameters,
                                                const std::string& working_dir);

// The double click and Enter of the panes: a folder in the file manager, a file as launch_path starts it in
// its parent folder.
std::expected<void, std::string> open_path(const std::string& path);

}  // namespace kelo::files
