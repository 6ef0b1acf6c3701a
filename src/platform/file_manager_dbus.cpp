#include "platform/file_manager_dbus.hpp"

#include <gio/gio.h>

#include <memory>
#include <string_view>
#include <utility>

#include "core/glib_ptr.hpp"
#include "core/glib_texts.hpp"
#include "platform/display.hpp"

namespace kelo::platform {
namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
constexpr int kCallTimeoutMs = 10000;

// Names under which the bus says that nobody there answers for the call.
bool means_no_file_manager(std::string_view remote) {
  return remote == "org.freedesktop.DBus.Error.ServiceUnknown" ||
         remote == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
         remote == "org.freedesktop.DBus.Error.UnknownMethod" ||
         remote == "org.freedesktop.DBus.Error.UnknownInterface" ||
         remote == "org.freedesktop.DBus.Error.UnknownObject";
}

// The remote's own message is in whatever language the file manager speaks: its error's name stands beside
// ours.
FileManagerError call_error(const core::GErrorPtr& error) {
  std::string text = core::glib_error_text(error);
  if (!error) return {FileManagerError::Cause::Failed, std::move(text)};
  const core::GCharPtr remote(g_dbus_error_get_remote_error(error.get()));
  if (remote) text += std::string(" (") + remote.get() + ")";
  const bool nobody = remote && means_no_file_manager(remote.get());
  return {nobody ? FileManagerError::Cause::NoFileManager : FileManagerError::Cause::Failed, std::move(text)};
}

struct PendingCall {
  FileManagerDone done;
  GVariant* parameters = nullptr;  // floating reference taken by the call
};

void on_call_done(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  core::GErrorPtr error;
  const core::GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, core::out(error)));
  if (reply) {
    pending->done({});
  } else {
    pending->done(std::unexpected(call_error(error)));
  }
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  core::GErrorPtr error;
  const core::GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, core::out(error)));
  if (!bus) {
    const std::unique_ptr<PendingCall> failed(pending);
    // The call never took the floating reference: it is sunk here so that it is freed.
    const core::GVariantPtr unused(g_variant_ref_sink(failed->parameters));
    // GLib fails a bus it cannot find with its generic code, whose words would only repeat the failure.
    const bool generic = error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_FAILED);
    failed->done(std::unexpected(FileManagerError{FileManagerError::Cause::NoBus,
                                                  generic ? std::string() : core::glib_error_text(error)}));
    return;
  }
  g_dbus_connection_call(bus.get(), kName, kPath, kName, "ShowItemProperties", pending->parameters, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_call_done, pending);
}

}  // namespace

void show_item_properties(const std::vector<std::string>& uris, FileManagerDone done) {
  if (auto reason = no_display_for_apps()) {
    // Answered from the loop, as every other outcome is, never before this call returns.
    auto* pending = new std::pair<FileManagerDone, std::string>(std::move(done), std::move(*reason));
    g_idle_add_once(
        [](gpointer data) {
          const std::unique_ptr<std::pair<FileManagerDone, std::string>> refused(
              static_cast<std::pair<FileManagerDone, std::string>*>(data));
          refused->first(std::unexpected(
              FileManagerError{FileManagerError::Cause::NoDisplay, std::move(refused->second)}));
        },
        pending);
    return;
  }
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris)
    g_variant_builder_add(&list, "s", uri.c_str());
  auto* pending = new PendingCall{std::move(done), g_variant_new("(ass)", &list, "")};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending);
}

}  // namespace kelo::platform
