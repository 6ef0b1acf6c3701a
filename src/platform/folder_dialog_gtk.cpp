/*
 * Runs a native GTK folder chooser without blocking and turns its response into a path or a
 * failure. A heap-allocated PendingDialog carries the callback and the dialog's reference from
 * show_folder_dialog to on_response, which frees it. Accepting leads through chosen_folder; every
 * other response becomes a cancellation.
 */
#include <cerrno>
#include <memory>

#include <gtk/gtk.h>

#include "core/errors.hpp"
#include "core/glib_ptr.hpp"
#include "core/ui_thread.hpp"
#include "platform/folder_dialog.hpp"

namespace kelo::platform {

namespace {

struct PendingDialog {
  core::GObjectPtr<GtkFileChooserNative> dialog;
  std::function<void(FolderDialogResult)> done;
};

FolderDialogResult chosen_folder(GtkFileChooser* chooser) {
  const core::GObjectPtr<GFile> file(gtk_file_chooser_get_file(chooser));
  if (!file)
    return std::unexpected(
        FolderDialogFailure{FolderDialogFailure::Kind::Failed, core::os_error_text(ENOENT)});
  // GIO gives no path for a location it cannot map to the local file system, so the URI is
  // reported instead.
  if (const core::GCharPtr path{g_file_get_path(file.get())}) return std::string(path.get());
  return std::unexpected(
      FolderDialogFailure{FolderDialogFailure::Kind::NoPath, core::take_gstring(g_file_get_uri(file.get()))});
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back what show_folder_dialog released, so this handler must run no more than once for
  // each dialog.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  FolderDialogResult result = response == GTK_RESPONSE_ACCEPT
                                  ? chosen_folder(GTK_FILE_CHOOSER(dialog))
                                  : std::unexpected(FolderDialogFailure{FolderDialogFailure::Kind::Failed,
                                                                        core::os_error_text(ECANCELED)});
  // Our reference goes before done runs, so the callback never finds it still held; GLib keeps the
  // dialog alive until the signal emission ends.
  pending->dialog.reset();
  pending->done(std::move(result));
}

}  // namespace

void show_folder_dialog(GtkWindow* parent, const std::string& title,
                        std::function<void(FolderDialogResult)> done) {
  KELO_ASSERT_UI_THREAD();
  if (!gdk_display_get_default()) {
    done(std::unexpected(FolderDialogFailure{FolderDialogFailure::Kind::Failed, "没有可用的显示"}));
    return;
  }
  auto pending = std::make_unique<PendingDialog>();
  pending->done = std::move(done);
  pending->dialog.reset(gtk_file_chooser_native_new(title.c_str(), parent,
                                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(pending->dialog.get());
  gtk_native_dialog_set_modal(dialog, TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  // From here the handler owns pending, whose reference keeps the dialog alive after this function
  // returns.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(dialog);
}

}  // namespace kelo::platform
