#pragma once
// Opening files, folders and URIs with the desktop's default handlers, through GIO and never through a shell.
// Error texts are GIO's errors in Chinese (core::glib_error_text). A working folder applies to applications
// started here; an application without a Path entry of its own starts in it. With no display to show an
// application on (platform::no_display_for_apps), each of these starts nothing and fails with no_display.
#include <expected>
#include <string>

namespace kelo::platform {

// Why a file did not open with an application: none is set for its type (text then describes the type, as
// core::content_type_description does), there is no display to show one on (text says so), or the one that
// is set could not be started (text is GIO's reason).
struct OpenFailure {
  bool no_application = false;
  std::string text;
  bool no_display = false;
};

// A local file with the default application of its content type, as GIO guesses it from its name as the
// user reads it (core::name_as_read) and its first bytes: a name that names a document by itself gives
// that document's type whatever the bytes are.
std::expected<void, OpenFailure> open_with_default_app(const std::string& path,
                                                       const std::string& working_dir);
// A local file with the default application of the given content type, whatever its name and bytes say.
std::expected<void, OpenFailure> open_as_type(const std::string& path, const std::string& content_type,
                                              const std::string& working_dir);
// A URI with the handler of its scheme, else with whatever GIO finds for the location it names.
std::expected<void, OpenFailure> open_uri(const std::string& uri, const std::string& working_dir);
// Starts the application that a .desktop file describes; whether it may be started is the caller's call.
std::expected<void, OpenFailure> launch_desktop_file(const std::string& path, const std::string& working_dir);
// A folder, given as a URI (file:///…, trash:///), in the desktop's file manager: the default handler of
// inode/directory, else the session's org.freedesktop.FileManager1.ShowFolders.
std::expected<void, OpenFailure> show_folder(const std::string& uri);

// The content type GIO guesses from a file name alone, read as the user reads it (core::name_as_read): its
// extension or, for names such as "README", the whole name. Empty for a name of no known type.
std::string type_of_name(const std::string& name);
// Whether files of the content type are programs of their own, such as scripts and AppImages.
bool is_program_type(const std::string& content_type);
// Whether the desktop trusts the launcher (.desktop file) at path to run: its owner may execute
// it, and either the user marked it trusted (GIO's metadata::trusted) or it lies where installed launchers
// live (the applications folder of the user's or the system's XDG data folders). An execute bit alone is no
// trust: every file of a FAT or exFAT stick has one.
bool desktop_trusts_launcher(const std::string& path);

// file:// URI of an absolute local path.
std::string file_uri(const std::string& path);

}  // namespace kelo::platform
