#include <cstring>

#include <gio/gio.h>

#include "platform/theme.hpp"

namespace kelo::platform {

namespace {

// g_settings_new aborts on a schema that is not installed, so look it up first.
bool gnome_prefers_dark(bool& known) {
  known = false;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return false;
  const bool has_key = g_settings_schema_has_key(schema, "color-scheme");
  g_settings_schema_unref(schema);
  if (!has_key) return false;
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  gchar* scheme = g_settings_get_string(settings, "color-scheme");
  known = scheme && std::strcmp(scheme, "default") != 0;
  const bool dark = scheme && std::strcmp(scheme, "prefer-dark") == 0;
  g_free(scheme);
  g_object_unref(settings);
  return dark;
}

}  // namespace

bool theme_is_dark() {
  bool known = false;
  const bool dark = gnome_prefers_dark(known);
  if (known) return dark;
  // A GTK theme name such as "Adwaita-dark" is the older way of asking.
  const char* gtk_theme = g_getenv("GTK_THEME");
  return gtk_theme && std::strstr(gtk_theme, "dark") != nullptr;
}

}  // namespace kelo::platform
