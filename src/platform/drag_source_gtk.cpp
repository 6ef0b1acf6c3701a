// The drag as a GTK drag source offering text/uri-list. GTK runs it from the main loop (no nested loop): the
// answer comes from the source's own "drag-end" signal.
#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "core/glib_ptr.hpp"
#include "core/ui_thread.hpp"
#include "platform/drag_source.hpp"

namespace kelo::platform {
namespace {

GdkDragAction gdk_actions(unsigned actions) {
  int out = 0;
  if (actions & kDragCopy) out |= GDK_ACTION_COPY;
  if (actions & kDragMove) out |= GDK_ACTION_MOVE;
  if (actions & kDragLink) out |= GDK_ACTION_LINK;
  return static_cast<GdkDragAction>(out);
}

unsigned drag_actions(GdkDragAction actions) {
  unsigned out = 0;
  if (actions & GDK_ACTION_COPY) out |= kDragCopy;
  if (actions & GDK_ACTION_MOVE) out |= kDragMove;
  if (actions & GDK_ACTION_LINK) out |= kDragLink;
  return out;
}

// The drag continues a press that began in the page. Without a button held there is nothing to drop with,
// and GTK would hold the pointer until some later release.
guint held_button(GdkScreen* screen) {
  GdkDisplay* display = gdk_screen_get_display(screen);
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return 0;
  GdkModifierType mask{};
  gdk_device_get_state(pointer, gdk_screen_get_root_window(screen), nullptr, &mask);
  if (mask & GDK_BUTTON1_MASK) return 1;
  if (mask & GDK_BUTTON3_MASK) return 3;
  return 0;
}

struct DragSession {
  DragSource::Done done;
  std::vector<std::string> uris;
  core::GObjectPtr<GtkWidget> widget;
  GtkWidget* pressed_view = nullptr;  // weak: cleared by GTK when the owner's view goes
  guint button = 0;
  bool failed = false;
  bool failure_ran_a_drag = false;
  bool finishing = false;
};

// The press that began in the page never gets its release: the drag took the pointer. A view left with its
// button down swallows the next click, so it is told the press is over.
void release_press(DragSession* session) {
  GtkWidget* view = session->pressed_view;
  GdkWindow* window = view ? gtk_widget_get_window(view) : nullptr;
  if (!window) return;
  GdkDisplay* display = gtk_widget_get_display(view);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  const core::CPtr<GdkEvent, gdk_event_free> owned(gdk_event_new(GDK_BUTTON_RELEASE));
  GdkEvent* event = owned.get();
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = session->button;
  gdk_window_get_device_position_double(window, pointer, &event->button.x, &event->button.y, nullptr);
  gint root_x = 0, root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  event->button.x_root = root_x;
  event->button.y_root = root_y;
  event->button.state = session->button == 3 ? GDK_BUTTON3_MASK : GDK_BUTTON1_MASK;
  gdk_event_set_device(event, pointer);
  gtk_widget_event(view, event);
}

gboolean finish_session(gpointer data) {
  const std::unique_ptr<DragSession> session(static_cast<DragSession*>(data));
  if (session->pressed_view)
    g_object_remove_weak_pointer(G_OBJECT(session->pressed_view),
                                 reinterpret_cast<gpointer*>(&session->pressed_view));
  gtk_widget_destroy(session->widget.get());
  return G_SOURCE_REMOVE;
}

void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
  auto* session = static_cast<DragSession*>(data);
  std::vector<gchar*> uris;
  uris.reserve(session->uris.size() + 1);
  for (auto& uri : session->uris)
    uris.push_back(uri.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(selection, uris.data());
}

// A release where nothing accepts, Escape, or a target that did not answer all end a drag that ran; only an
// error of the drag itself means there was none.
gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer data) {
  auto* session = static_cast<DragSession*>(data);
  session->failed = true;
  session->failure_ran_a_drag = result != GTK_DRAG_RESULT_ERROR;
  return FALSE;
}

void on_end(GtkWidget*, GdkDragContext* context, gpointer data) {
  auto* session = static_cast<DragSession*>(data);
  if (session->finishing) return;
  session->finishing = true;
  DragOutcome outcome{.started = true};
  if (session->failed) {
    outcome.started = session->failure_ran_a_drag;
  } else {
    outcome.actions = drag_actions(gdk_drag_context_get_selected_action(context));
  }
  release_press(session);
  auto done = std::move(session->done);
  // The widget is still inside its own signal emission: it goes on the next idle turn.
  g_idle_add(finish_session, session);
  done(outcome);
}

class GtkDragSource final : public DragSource {
 public:
  bool start(const DragRequest& request, Done done) override {
    KELO_ASSERT_UI_THREAD();
    GdkScreen* screen =
        request.owner ? gtk_widget_get_screen(GTK_WIDGET(request.owner)) : gdk_screen_get_default();
    if (!screen || request.paths.empty()) return false;
    const guint button = held_button(screen);
    if (!button) return false;

    auto* session = new DragSession{.done = std::move(done), .button = button};
    if (request.owner) {
      if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(request.owner))) {
        session->pressed_view = view;
        g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&session->pressed_view));
      }
    }
    for (const auto& path : request.paths) {
      if (const core::GCharPtr uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)})
        session->uris.emplace_back(uri.get());
    }
    // The source is a widget of its own rather than the calling window: a window closed during the drag
    // would take its signal handlers with it, and with them the files' data and the answer.
    session->widget.reset(GTK_WIDGET(g_object_ref_sink(gtk_invisible_new_for_screen(screen))));
    GtkWidget* widget = session->widget.get();
    gtk_widget_show(widget);
    g_signal_connect(widget, "drag-data-get", G_CALLBACK(on_data_get), session);
    g_signal_connect(widget, "drag-failed", G_CALLBACK(on_failed), session);
    g_signal_connect(widget, "drag-end", G_CALLBACK(on_end), session);

    const core::CPtr<GtkTargetList, gtk_target_list_unref> targets(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add_uri_targets(targets.get(), 0);
    GdkDragContext* context = gtk_drag_begin_with_coordinates(
        widget, targets.get(), gdk_actions(request.allowed), static_cast<gint>(button), nullptr, -1, -1);
    if (!context) {
      session->done = nullptr;
      finish_session(session);
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<DragSource> make_gtk_drag_source() {
  return std::make_unique<GtkDragSource>();
}

std::unique_ptr<DragSource> make_drag_source() {
  KELO_ASSERT_UI_THREAD();
  if (gdk_display_get_default()) return make_gtk_drag_source();
  return make_no_drag_source();
}

}  // namespace kelo::platform
