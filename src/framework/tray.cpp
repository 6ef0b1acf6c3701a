/*
 * Puts an icon with a menu on the desktop through GTK and AppIndicator and routes menu choices
 * back to the caller's callbacks. build_tray fills one process-wide record, which the menu
 * handler, tray_shown and trigger_tray then read. Until that record exists, a trigger does nothing
 * and the tray counts as not shown.
 */
#include "framework/tray.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "core/c_ptr.hpp"
#include "core/test_hooks.hpp"
#include "core/ui_thread.hpp"
#include "framework/app_icon.hpp"
#include "platform/session_bus.hpp"

namespace kelo::fw {

namespace {

struct Tray {
  TrayOptions options;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
};

Tray* g_tray = nullptr;  // built once, lives as long as the process

void on_item_activate(GtkMenuItem* item, gpointer) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kelo-id"));
  if (g_tray && id && g_tray->options.on_menu) g_tray->options.on_menu(id);
}

}  // namespace

std::expected<void, std::string> build_tray(TrayOptions options) {
  KELO_ASSERT_UI_THREAD();
  // A second call succeeds without effect: its options are dropped and the first tray stays.
  if (g_tray) return {};
  auto tray = std::make_unique<Tray>();
  tray->options = std::move(options);
  if (!gdk_display_get_default() || !platform::session_bus_known()) {
    // No display, or no session bus for a StatusNotifier host to be on: no icon, and the menu's actions stay
    // reachable through the test hook only.
    g_tray = tray.release();
    return {};
  }
  tray->menu = gtk_menu_new();
  if (!tray->menu) return std::unexpected("failed to create the tray menu");
  for (const auto& item : tray->options.items) {
    GtkWidget* widget =
        item.id.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
    if (!widget) return std::unexpected("failed to create the tray menu item " + item.id);
    if (!item.id.empty()) {
      // The widget owns a copy of the id and releases it with g_free, so on_item_activate does not
      // depend on the options vector.
      g_object_set_data_full(G_OBJECT(widget), "kelo-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), nullptr);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), widget);
  }
  gtk_widget_show_all(tray->menu);

  const auto icon = app_icon_file();
  tray->indicator = app_indicator_new(tray->options.id.c_str(), icon ? icon->stem().c_str() : "folder",
                                      APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!tray->indicator) return std::unexpected("failed to create the tray icon");
  // The icon is named by its file stem and looked up in its folder: /a/b/x.png gives the name x
  // and the theme path /a/b.
  if (icon) app_indicator_set_icon_theme_path(tray->indicator, icon->parent_path().c_str());
  app_indicator_set_title(tray->indicator, tray->options.tooltip.c_str());
  app_indicator_set_menu(tray->indicator, GTK_MENU(tray->menu));
  app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
  // The first item is the primary action ("show the main window").
  const core::CPtr<GList, g_list_free> children(gtk_container_get_children(GTK_CONTAINER(tray->menu)));
  // A middle click activates this first item, which then goes through on_item_activate like a
  // normal choice; an empty menu gives a null list and sets no target.
  if (children) app_indicator_set_secondary_activate_target(tray->indicator, GTK_WIDGET(children->data));
  // Published after the last step that can fail, so an error leaves g_tray null and a later call
  // starts over.
  g_tray = tray.release();
  return {};
}

bool tray_shown() {
  if (!g_tray || !g_tray->indicator) return false;
  gboolean fallback = FALSE;
  // An indicator that no StatusNotifier host took falls back to nothing visible.
  g_object_get(g_tray->indicator, "connected", &fallback, nullptr);
  return fallback;
}

void trigger_tray(const std::string& item_id) {
  if (!core::test_hooks_enabled() || !g_tray) return;
  // The word "activate" is reserved here: an item with that id would run on_activate instead of
  // on_menu.
  if (item_id == "activate") {
    if (g_tray->options.on_activate) g_tray->options.on_activate();
  } else if (g_tray->options.on_menu) {
    g_tray->options.on_menu(item_id);
  }
}

}  // namespace kelo::fw
