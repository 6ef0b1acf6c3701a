#include "platform/file_manager_dbus.hpp"

#include <gio/gio.h>

#include <utility>

namespace kelo::platform {
namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
constexpr int kCallTimeoutMs = 10000;

std::string error_text(GError* error) {
  if (!error) return "unknown error";
  gchar* remote = g_dbus_error_get_remote_error(error);
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  if (remote) text += std::string(" (") + remote + ")";
  g_free(remote);
  g_error_free(error);
  return text;
}

struct PendingCall {
  FileManagerDone done;
  GVariant* parameters = nullptr;  // floating reference taken by the call
};

void on_call_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    pending->done({});
  } else {
    pending->done(std::unexpected(error_text(error)));
  }
  delete pending;
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_variant_unref(g_variant_ref_sink(pending->parameters));
    pending->done(std::unexpected(error_text(error)));
    delete pending;
    return;
  }
  g_dbus_connection_call(bus, kName, kPath, kName, "ShowItemProperties", pending->parameters, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_call_done, pending);
  g_object_unref(bus);
}

}  // namespace

void show_item_properties(const std::vector<std::string>& uris, FileManagerDone done) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris)
    g_variant_builder_add(&list, "s", uri.c_str());
  auto* pending = new PendingCall{std::move(done), g_variant_new("(ass)", &list, "")};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending);
}

}  // namespace kelo::platform
