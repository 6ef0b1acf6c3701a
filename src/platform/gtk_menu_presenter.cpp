// The context menu as a GtkMenu popped up at a screen point over the calling window. The choice is reported
// from the menu's own signals once it has closed, so that the UI loop keeps running while it is up.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/glib_ptr.hpp"
#include "core/ui_thread.hpp"
#include "core/utf8.hpp"
#include "platform/menu_presenter.hpp"

namespace kelo::platform {
namespace {

// "&" marks the access key and "&&" is a plain "&"; GTK marks it with "_", so a plain "_" is doubled.
std::string mnemonic_text(const std::string& label) {
  std::string out;
  out.reserve(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out += '&';
        ++i;
      } else if (i + 1 < label.size()) {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

struct MenuSession {
  MenuPresenter::Chosen done;
  core::GObjectPtr<GtkWidget> menu;
  std::uint32_t chosen = 0;
  bool idle_scheduled = false;
  bool report = true;
};

gboolean finish_session(gpointer data) {
  const std::unique_ptr<MenuSession> session(static_cast<MenuSession*>(data));
  if (session->report) session->done(session->chosen);
  gtk_widget_destroy(session->menu.get());
  return G_SOURCE_REMOVE;
}

void schedule_finish(MenuSession* session) {
  if (session->idle_scheduled) return;
  session->idle_scheduled = true;
  g_idle_add(finish_session, session);
}

// GTK deactivates the menu before the chosen item is activated; the answer waits for an idle turn so that
// both have been seen.
void on_deactivate(GtkMenuShell*, gpointer data) {
  schedule_finish(static_cast<MenuSession*>(data));
}

void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* session = static_cast<MenuSession*>(data);
  session->chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "kelo-command-id"));
}

GtkWidget* item_widget(const PopupItem& item) {
  if (item.separator) return gtk_separator_menu_item_new();
  GtkWidget* widget = nullptr;
  if (item.checked || item.radio) {
    widget = gtk_check_menu_item_new();
    gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget), item.radio);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
  } else {
    widget = gtk_menu_item_new();
  }
  // GTK takes UTF-8 only, and a label a page sent may hold a name's bytes that are not.
  const std::string label = core::to_valid_utf8(item.label);
  const auto tab = label.find('\t');
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
  GtkWidget* text = gtk_label_new_with_mnemonic(mnemonic_text(label.substr(0, tab)).c_str());
  gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
  gtk_widget_set_hexpand(text, TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(text), widget);
  gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
  if (tab != std::string::npos) {
    GtkWidget* shortcut = gtk_label_new(label.substr(tab + 1).c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(shortcut), "dim-label");
    gtk_box_pack_end(GTK_BOX(box), shortcut, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(widget), box);
  gtk_widget_set_sensitive(widget, !item.disabled);
  return widget;
}

void fill_menu(GtkWidget* menu, const std::vector<PopupItem>& items, MenuSession* session) {
  for (const auto& item : items) {
    GtkWidget* widget = item_widget(item);
    if (!item.separator && !item.submenu.empty()) {
      GtkWidget* child = gtk_menu_new();
      fill_menu(child, item.submenu, session);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), child);
    } else if (!item.separator) {
      g_object_set_data(G_OBJECT(widget), "kelo-command-id", GUINT_TO_POINTER(item.id));
      g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), session);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
}

// The menu comes from a command, not from an event GTK is handling: without a press of its own to start from
// GTK guesses the device and the time for its grab (and says so on the console).
GdkEvent* trigger_event(GdkWindow* owner) {
  GdkDisplay* display = gdk_window_get_display(owner);
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return nullptr;
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  event->button.window = GDK_WINDOW(g_object_ref(owner));
  event->button.send_event = TRUE;
  event->button.time = gtk_get_current_event_time();
  event->button.button = GDK_BUTTON_SECONDARY;
  gdk_window_get_device_position_double(owner, pointer, &event->button.x, &event->button.y, nullptr);
  gint root_x = 0, root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  event->button.x_root = root_x;
  event->button.y_root = root_y;
  gdk_event_set_device(event, pointer);
  return event;
}

class GtkMenuPresenter final : public MenuPresenter {
 public:
  bool present(const std::vector<PopupItem>& items, const PopupRequest& request, Chosen done) override {
    KELO_ASSERT_UI_THREAD();
    if (!request.owner) return false;
    GdkWindow* owner = gtk_widget_get_window(GTK_WIDGET(request.owner));
    if (!owner) return false;

    auto* session = new MenuSession{std::move(done)};
    session->menu.reset(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
    GtkWidget* menu = session->menu.get();
    fill_menu(menu, items, session);
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(request.owner), nullptr);
    g_signal_connect(menu, "deactivate", G_CALLBACK(on_deactivate), session);

    // The point comes in physical screen pixels; GDK places menus in logical ones relative to the window.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(request.owner)));
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(owner, &origin_x, &origin_y);
    GdkRectangle point{static_cast<int>(std::lround(request.x / static_cast<double>(scale))) - origin_x,
                       static_cast<int>(std::lround(request.y / static_cast<double>(scale))) - origin_y, 1,
                       1};
    // Downward from the point; GTK flips the menu up only where it would not fit below.
    const core::CPtr<GdkEvent, gdk_event_free> trigger(trigger_event(owner));
    gtk_menu_popup_at_rect(GTK_MENU(menu), owner, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger.get());
    if (gtk_widget_get_visible(menu)) return true;

    // The menu could not take the pointer and keyboard: it was never up, so nothing is reported.
    session->report = false;
    schedule_finish(session);
    return false;
  }
};

}  // namespace

std::unique_ptr<MenuPresenter> make_gtk_menu_presenter() {
  return std::make_unique<GtkMenuPresenter>();
}

std::unique_ptr<MenuPresenter> make_menu_presenter() {
  KELO_ASSERT_UI_THREAD();
  if (gdk_display_get_default()) return make_gtk_menu_presenter();
  return make_no_menu_presenter();
}

}  // namespace kelo::platform
