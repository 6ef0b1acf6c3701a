#pragma once
// The launcher: the one place where the address line and the panes start files, folders, URIs and programs.
// Nothing here goes through a shell; a program's arguments become argv elements.
#include <expected>
#include <string>

namespace kelo::files {

// A program, launcher or URI that did not start: "无法打开“{file}”：{reason}。请检查程序名或是否已安装。".
// What opens with an application (a folder, a document) fails with "无法打开“{file}”：它的应用程序无法启动：
// {reason}" or, with no application for its type, "无法打开“{file}”：没有能打开此类文件的应用程序（{type}）".
std::string launch_failure(const std::string& file, const std::string& reason);

// A URI with the desktop's handler for it.
std::expected<void, std::string> launch_uri(const std::string& uri, const std::string& working_dir);

// An existing path: a folder in the file manager; an executable ELF whose name names no type of document
// (AppImages included; the name as the user reads it, see platform::document_type_of_name) started directly;
// a .desktop file started only where the desktop trusts it (platform::desktop_trusts_launcher), else opened
// as text; any other file, scripts and programs named like documents included, with the default application
// of its type. With parameters the file must be an executable whose name names no document, started directly
// (a script too) with them as its arguments; any other file is refused, since it would be opened without
// them. named_as is the path as the user named it, when that differs (a link).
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
