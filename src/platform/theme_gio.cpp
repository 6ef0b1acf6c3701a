#include <gio/gio.h>

#include <cstring>

#include "platform/theme.hpp"

namespace kelo::platform {

bool theme_is_dark() {
  constexpr const char* kSchema = "org.gnome.desktop.interface";
  constexpr const char* kKey = "color-scheme";
  // g_settings_new aborts on a missing schema or key, so look both up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (!schema) return false;
  const bool has_key = g_settings_schema_has_key(schema, kKey);
  g_settings_schema_unref(schema);
  if (!has_key) return false;
  GSettings* settings = g_settings_new(kSchema);
  gchar* scheme = g_settings_get_string(settings, kKey);
  const bool dark = scheme && std::strcmp(scheme, "prefer-dark") == 0;
  g_free(scheme);
  g_object_unref(settings);
  return dark;
}

}  // namespace kelo::platform
