#pragma once
// GLib's and GIO's texts as the program shows them: Chinese from our own tables, whatever locale the process
// runs under and whatever message catalogues the machine has. A GError's own message never reaches the user:
// it is English under the C locale, and in the catalogue's language otherwise.
#include <glib.h>

#include <string>
#include <string_view>

#include "core/glib_ptr.hpp"

namespace kelo::core {

// A generic text for an error the tables do not know.
inline constexpr std::string_view kUnknownErrorText = "未知错误";

// An error by its domain and code. One that names a system error in its message, or whose code is a system
// error's, reads as every other system error does (core::os_error_text); any other of GLib's and GIO's
// domains is described in Chinese, an unknown code of them by kUnknownErrorText. No error, or one of another
// library's domain (GTK's, GdkPixbuf's), reads as `other_domain`, which the caller may word for what failed.
std::string glib_error_text(const GError* error, std::string_view other_domain = kUnknownErrorText);
inline std::string glib_error_text(const GErrorPtr& error,
                                   std::string_view other_domain = kUnknownErrorText) {
  return glib_error_text(error.get(), other_domain);
}
// The same for an error not made yet: what GLib would have said for domain and code, in Chinese.
std::string glib_error_text(GQuark domain, int code);
// The errno that an error stands for: the one its message names, else the nearest to its code; 0 for none.
int glib_error_errno(const GError* error);

// A failure to start an application. GLib words the case of an application that runs in a terminal, when no
// terminal is found, as a failure like any other: only the caller knows that the application needs one.
std::string app_launch_error_text(const GError* error, bool runs_in_terminal);

// A content type as the shared MIME database describes it in Chinese: the zh_CN comment of the type's file in
// GIO's MIME folders (the user's, then the system's), else another Chinese comment, else the type itself as a
// type. g_content_type_get_description follows the process's locale; this never answers English.
std::string content_type_description(const std::string& content_type);

}  // namespace kelo::core
