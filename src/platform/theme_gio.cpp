/*
 * Reads the desktop's stored colour preference afresh on each call, and answers light whenever the
 * setting cannot be looked up.
 */
#include <gio/gio.h>

#include <cstring>

#include "core/glib_ptr.hpp"
#include "platform/theme.hpp"

namespace kelo::platform {

bool theme_is_dark() {
  constexpr const char* kSchema = "org.gnome.desktop.interface";
  constexpr const char* kKey = "color-scheme";
  // g_settings_new aborts on a missing schema or key, so look both up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  // TRUE searches the parent sources too, so a schema outside the first source is still found.
  const core::CPtr<GSettingsSchema, g_settings_schema_unref> schema(
      g_settings_schema_source_lookup(source, kSchema, TRUE));
  if (!schema || !g_settings_schema_has_key(schema.get(), kKey)) return false;
  const core::GObjectPtr<GSettings> settings(g_settings_new(kSchema));
  const core::GCharPtr scheme(g_settings_get_string(settings.get(), kKey));
  // Only the exact value counts: "default" and "prefer-light" both give false.
  return scheme && std::strcmp(scheme.get(), "prefer-dark") == 0;
}

}  // namespace kelo::platform
