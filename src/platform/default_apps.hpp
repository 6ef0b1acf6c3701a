#pragma once
// Opening files, folders and URIs with the desktop's default handlers, through GIO and never through a shell.
// Error texts are GIO's own descriptions. A working folder applies to applications started here; an
// application without a Path entry of its own starts in it.
#include <expected>
#include <string>

namespace kelo::platform {

// A local file with the default application of its content type.
std::expected<void, std::string> open_with_default_app(const std::string& path,
                                                       const std::string& working_dir);
// A local file with the default application for plain text, whatever its content type.
std::expected<void, std::string> open_as_text(const std::string& path, const std::string& working_dir);
// A URI with the handler of its scheme, else with whatever GIO finds for the location it names.
std::expected<void, std::string> open_uri(const std::string& uri, const std::string& working_dir);
// Starts the application that a .desktop file describes; whether it may be started is the caller's call.
std::expected<void, std::string> launch_desktop_file(const std::string& path, const std::string& working_dir);
// A folder, given as a URI (file:///…, trash:///), in the desktop's file manager: the default handler of
// inode/directory, else the session's org.freedesktop.FileManager1.ShowFolders.
std::expected<void, std::string> show_folder(const std::string& uri);

// Whether a file name names a type of document by itself (its extension, as GIO guesses a type from the name
// alone): a file of such a name opens with that type's handler whatever its bytes are, so that a program
// named "holiday photo.jpg" is never run by opening it. A name of no known type, and a name of a program's
// own type (an AppImage, a script), names none.
bool name_names_document(const std::string& name);
// Whether the desktop trusts the launcher (.desktop file) at path to run: its owner may execute
// it, and either the user marked it trusted (GIO's metadata::trusted) or it lies where installed launchers
// live (the applications folder of the user's or the system's XDG data folders). An execute bit alone is no
// trust: every file of a FAT or exFAT stick has one.
bool desktop_trusts_launcher(const std::string& path);

// file:// URI of an absolute local path.
std::string file_uri(const std::string& path);

}  // namespace kelo::platform
