#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

#include "core/glib_ptr.hpp"
#include "platform/theme.hpp"

namespace kelo::platform {
namespace {

constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "color-scheme";

// The desktop's interface settings, or null when their schema or the key is not installed (g_settings_new
// aborts on a missing schema or key, so both are looked up first).
GSettings* new_interface_settings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  const core::CPtr<GSettingsSchema, g_settings_schema_unref> schema(
      g_settings_schema_source_lookup(source, kSchema, TRUE));
  if (!schema || !g_settings_schema_has_key(schema.get(), kKey)) return nullptr;
  return g_settings_new(kSchema);
}

bool prefers_dark(GSettings* settings) {
  const core::GCharPtr scheme(g_settings_get_string(settings, kKey));
  return scheme && std::strcmp(scheme.get(), "prefer-dark") == 0;
}

// GTK reloads its whole theme whenever the preference is set, even to the value it already has: a start
// paid that reload for nothing. The value is set only when it changes.
void apply_scheme(GSettings* settings) {
  GtkSettings* gtk = gtk_settings_get_default();
  if (!gtk) return;
  const gboolean dark = prefers_dark(settings) ? TRUE : FALSE;
  gboolean current = FALSE;
  g_object_get(gtk, "gtk-application-prefer-dark-theme", &current, nullptr);
  if (current != dark) g_object_set(gtk, "gtk-application-prefer-dark-theme", dark, nullptr);
}

void on_changed(GSettings* settings, const char* key, gpointer) {
  if (key && std::strcmp(key, kKey) == 0) apply_scheme(settings);
}

}  // namespace

bool theme_is_dark() {
  const core::GObjectPtr<GSettings> settings(new_interface_settings());
  return settings && prefers_dark(settings.get());
}

void follow_colour_scheme() {
  // Lives as long as the process: its "changed" signal is what re-colours the open pages.
  GSettings* settings = new_interface_settings();
  if (!settings) return;
  apply_scheme(settings);
  g_signal_connect(settings, "changed", G_CALLBACK(on_changed), nullptr);
}

}  // namespace kelo::platform
