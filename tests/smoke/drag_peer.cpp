// The other program of the native drag smoke test: one GTK window whose left half offers a file as
// text/uri-list and whose right half takes file drops, preferring a move when the source offers one.
// Prints "READY", then one line per drop it took: "DROP action=ACTION uris=URI URI...".
//
//   kelo_drag_peer FILE
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

// Set by main before the main loop starts, and read by on_data_get when a drop target asks for the
// data.
std::string offered_uri;

const char* action_name(GdkDragAction action) {
  switch (action) {
    case GDK_ACTION_MOVE:
      return "move";
    case GDK_ACTION_COPY:
      return "copy";
    case GDK_ACTION_LINK:
      return "link";
    default:
      return "none";
  }
}

// The offered actions are a bit mask, so copy|move gives move. A source that offers only a link
// gets 0, which on_motion passes on as a refusal.
GdkDragAction preferred(GdkDragContext* context) {
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  if (offered & GDK_ACTION_MOVE) return GDK_ACTION_MOVE;
  if (offered & GDK_ACTION_COPY) return GDK_ACTION_COPY;
  return static_cast<GdkDragAction>(0);
}

// The target is set up without GTK's default handling, so this handler must answer each motion
// itself with gdk_drag_status. TRUE says the pointer is over a drop zone.
gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  gdk_drag_status(context, preferred(context), time);
  return TRUE;
}

// Only asks for the data, which arrives later in on_received; TRUE accepts the drop, and
// on_received must then finish the drag.
gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                 guint time, gpointer) {
  const GdkDragAction action = preferred(context);
  std::string line = std::string("DROP action=") + action_name(action) + " uris=";
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u)
      line += std::string(u == uris ? "" : " ") + *u;
    g_strfreev(uris);
  }
  std::printf("%s\n", line.c_str());
  // Output to a pipe is buffered in blocks, so without the flush a reader would not see the line
  // while this program runs.
  std::fflush(stdout);
  // The file stays where it is: the test only needs to see what a move would have been asked to do.
  gtk_drag_finish(context, TRUE, FALSE, time);
}

// Runs each time a target requests the data. The array must end in nullptr, and the selection
// keeps its own copy, so a local array will do.
void on_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer) {
  gchar* uris[] = {offered_uri.data(), nullptr};
  gtk_selection_data_set_uris(selection, uris);
}

// A label has no window of its own to receive button presses, so an event box around it provides
// one.
GtkWidget* half(const char* text, const char* name) {
  GtkWidget* box = gtk_event_box_new();
  gtk_widget_set_name(box, name);
  gtk_widget_set_size_request(box, 200, 300);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(text));
  return box;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelo_drag_peer FILE\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  // Returns null for a path that is not absolute, and the program then exits with 2.
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (!uri) return 2;
  offered_uri = uri;
  g_free(uri);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Drag Peer");
  gtk_window_move(GTK_WINDOW(window), 1150, 100);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(window), row);

  // One list serves both halves. Each widget takes its own reference, so the unref below gives up
  // only ours.
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);

  GtkWidget* source = half("source", "source");
  // Offers copy only, so a drop from this half onto the other one is reported as "copy".
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_set_target_list(source, targets);
  g_signal_connect(source, "drag-data-get", G_CALLBACK(on_data_get), nullptr);

  GtkWidget* target = half("target", "target");
  gtk_drag_dest_set(target, static_cast<GtkDestDefaults>(0), nullptr, 0,
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  gtk_drag_dest_set_target_list(target, targets);
  g_signal_connect(target, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(target, "drag-drop", G_CALLBACK(on_drop), nullptr);
  g_signal_connect(target, "drag-data-received", G_CALLBACK(on_received), nullptr);
  gtk_target_list_unref(targets);

  gtk_box_pack_start(GTK_BOX(row), source, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(row), target, TRUE, TRUE, 0);
  gtk_widget_show_all(window);
  // Printed once the handlers are connected and the window has been shown, and flushed so that a
  // waiting reader gets it before the main loop takes over.
  std::printf("READY\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
