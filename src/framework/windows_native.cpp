/*
 * Backs the registry's windows with GTK top-levels, each holding one WebKit view for its page.
 * Once the hooks are installed, creating a window builds a backend here: operations then go down
 * to GTK, while GTK signals come back as kept state, page events or removal from the registry.
 * Callbacks look their window up by label when they run, so they must cope with finding none. The
 * two GTK pointers go null together on teardown, and later operations do nothing or answer an
 * error. GTK works in logical pixels, while the placement calls and page events here use physical
 * ones, so values are scaled at this border.
 */
#include "framework/windows_native.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/glib_ptr.hpp"
#include "core/json.hpp"
#include "core/test_hooks.hpp"
#include "core/utf8.hpp"
#include "framework/app.hpp"
#include "framework/events.hpp"
#include "framework/framework_ops.hpp"
#include "framework/runtime.hpp"
#include "framework/transport/webkit.hpp"
#include "framework/windows.hpp"

namespace kelo::fw {

namespace {

// A transparent window gets alpha 0 whatever colour the text names; an empty text on an opaque one
// gives solid black.
GdkRGBA parse_colour(const std::string& text, bool transparent) {
  GdkRGBA colour{0, 0, 0, transparent ? 0.0 : 1.0};
  if (!text.empty() && !transparent) gdk_rgba_parse(&colour, text.c_str());
  return colour;
}

// GTK paints a window in its theme's grey until the page's first frame arrives; painting it in the page's own
// background colour instead keeps that moment from showing.
void paint_window_background(GtkWidget* widget, const GdkRGBA& colour) {
  const core::GCharPtr text(gdk_rgba_to_string(&colour));
  const std::string css = std::string("window { background-color: ") + text.get() + "; }";
  // The style context takes its own reference to the provider, so the local one may be dropped at
  // the end. Application priority puts this rule above the theme's.
  const core::GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Names are matched exactly, with case. The last return serves "SouthWest" and also every text not
// listed, so an unknown direction resizes from that corner.
GdkWindowEdge edge_of(std::string_view direction) {
  if (direction == "North") return GDK_WINDOW_EDGE_NORTH;
  if (direction == "South") return GDK_WINDOW_EDGE_SOUTH;
  if (direction == "East") return GDK_WINDOW_EDGE_EAST;
  if (direction == "West") return GDK_WINDOW_EDGE_WEST;
  if (direction == "NorthEast") return GDK_WINDOW_EDGE_NORTH_EAST;
  if (direction == "NorthWest") return GDK_WINDOW_EDGE_NORTH_WEST;
  if (direction == "SouthEast") return GDK_WINDOW_EDGE_SOUTH_EAST;
  return GDK_WINDOW_EDGE_SOUTH_WEST;
}

// Where the pointer is now, for moves and resizes that the page starts from a pressed button.
bool pointer_root_position(GtkWidget* widget, int& x, int& y) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Display, seat or pointer may be missing. The caller's x and y are then left as they were, and
  // the drag must not be started.
  if (!pointer) return false;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return true;
}

// Owns one reference to the GTK window and passes itself as bare user data to the signal handlers,
// which is why teardown disconnects them from the window before destroying it. The view belongs to
// the window's container and is only borrowed.
class NativeWindow final : public WindowBackend {
 public:
  // The order matters: the channel exists before the bridge that points to it, the visual is
  // chosen before anything realizes the window, and the signals are connected before the page load
  // starts, so that its first load event is seen.
  NativeWindow(App& app, Window&, const WindowOptions& options, const NativeHostOptions& host)
      : app_(app), label_(options.label), on_page_load_(host.on_page_load) {
    channel_ = std::make_unique<PageChannel>(app, options.label, host.dispatch,
                                             [this](std::string frame) { send_to_page(std::move(frame)); });
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // GTK holds the first reference to a top-level itself, so this adds one of our own. It keeps
    // the object behind window_ valid even when the window is destroyed from outside.
    g_object_ref_sink(window_);
    // GTK accepts only UTF-8 text, so broken bytes in a title are dealt with before it sees them.
    gtk_window_set_title(window_, core::to_valid_utf8(options.title).c_str());
    gtk_window_set_default_size(window_, options.width, options.height);
    gtk_window_set_resizable(window_, options.resizable);
    gtk_window_set_decorated(window_, options.decorations);
    gtk_window_set_skip_taskbar_hint(window_, options.skip_taskbar);
    // One minimum is enough to set the hint; the other then goes in as 0. With 400 and 0 the width
    // stops at 400 and the height gets no minimum from the options.
    if (options.min_width > 0 || options.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = options.min_width;
      hints.min_height = options.min_height;
      gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // A position needs both coordinates. With x alone the window is centred, and that x is not
    // used.
    if (options.x && options.y) {
      gtk_window_move(window_, *options.x, *options.y);
    } else {
      gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    }
    if (options.desktop_layer) {
      // The desktop layer lies under every window, on every workspace, and never takes the focus by showing.
      gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DESKTOP);
      gtk_window_set_keep_below(window_, TRUE);
      gtk_window_set_skip_pager_hint(window_, TRUE);
      // Set again here so that it holds for this layer even when options.skip_taskbar is false.
      gtk_window_set_skip_taskbar_hint(window_, TRUE);
      gtk_window_set_focus_on_map(window_, FALSE);
      gtk_window_stick(window_);
    }
    if (options.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
      // Alpha needs a visual with an alpha channel, and the visual can't be changed once the
      // window is realized. A screen without one leaves the default visual in place.
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
        gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
      // Stops GTK from painting the theme's background, which would cover what should show
      // through.
      gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    }

    // The view takes its own reference to the content manager, so this one ends with the
    // constructor. The bridge gets a bare pointer to the channel, which this object keeps as a
    // member.
    const core::GObjectPtr<WebKitUserContentManager> content(
        transport::new_page_bridge(options.label, channel_.get()));
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", transport::shared_web_context(),
                                         "user-content-manager", content.get(), nullptr));
    const GdkRGBA background = parse_colour(options.background, options.transparent);
    webkit_web_view_set_background_color(view_, &background);
    if (!options.transparent && !options.background.empty())
      paint_window_background(GTK_WIDGET(window_), background);
    transport::apply_rendering_policy(view_, options.transparent);
    transport::connect_navigation_guard(view_);
    // Adding the view sinks its floating reference, so the window now owns it and destroying the
    // window destroys the view.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroyed), this);
    setup_file_drops();
    setup_tooltip_rest();

    // The view is shown first, so that showing the window later is enough to bring up both.
    // Loading doesn't wait for that: a window created hidden loads its page all the same.
    gtk_widget_show(GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, transport::app_page_uri(options.url).c_str());
    if (options.visible) gtk_widget_show(GTK_WIDGET(window_));
  }

  // Runs the same teardown as close(); after a close it finds window_ null and does nothing.
  ~NativeWindow() override { destroy(); }

  GtkWindow* gtk_window() const { return window_; }

  void show() override {
    KELO_ASSERT_UI_THREAD();
    if (window_) gtk_widget_show(GTK_WIDGET(window_));
  }
  void hide() override {
    KELO_ASSERT_UI_THREAD();
    if (window_) gtk_widget_hide(GTK_WIDGET(window_));
  }
  void minimize() override {
    KELO_ASSERT_UI_THREAD();
    if (window_) gtk_window_iconify(window_);
  }
  void unminimize() override {
    KELO_ASSERT_UI_THREAD();
    if (window_) gtk_window_deiconify(window_);
  }
  void focus() override {
    KELO_ASSERT_UI_THREAD();
    // Presenting also shows a hidden window and restores a minimized one, beyond raising it and
    // asking for the focus.
    if (window_) gtk_window_present(window_);
  }
  void set_maximized(bool maximized) override {
    KELO_ASSERT_UI_THREAD();
    if (!window_) return;
    if (maximized) {
      gtk_window_maximize(window_);
    } else {
      gtk_window_unmaximize(window_);
    }
  }
  // Goes straight to teardown without a delete-event, so the page isn't asked. As the handlers are
  // disconnected first, on_destroyed doesn't run either: taking the label out of the registry is
  // left to the caller.
  void close() override {
    KELO_ASSERT_UI_THREAD();
    destroy();
  }

  // The request comes from the page, not from a GDK event, so there is no event position or time
  // to pass on. The pointer is asked where it is now, and the primary button is taken to be the
  // one held.
  void start_dragging() override {
    KELO_ASSERT_UI_THREAD();
    int x = 0, y = 0;
    if (window_ && pointer_root_position(GTK_WIDGET(window_), x, y))
      gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  }
  void start_resize_dragging(std::string_view direction) override {
    KELO_ASSERT_UI_THREAD();
    int x = 0, y = 0;
    if (window_ && pointer_root_position(GTK_WIDGET(window_), x, y))
      gtk_window_begin_resize_drag(window_, edge_of(direction), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  }

  void deliver(const std::string& frame) override {
    KELO_ASSERT_UI_THREAD();
    send_to_page(frame);
  }
  void deliver_frame(OutboxFrame& frame) override {
    KELO_ASSERT_UI_THREAD();
    // A frame the channel doesn't admit is dropped without a word. An admitted one has its text
    // moved out, so the caller's frame must not be read for it afterwards.
    if (channel_->admits(frame)) send_to_page(std::move(frame.text));
  }

  // GTK's factor is a whole number. After teardown this answers 1, so the arithmetic that uses it
  // never divides by zero.
  int scale() const { return window_ ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))) : 1; }

  std::expected<std::pair<int, int>, std::string> outer_position() override {
    KELO_ASSERT_UI_THREAD();
    if (!window_) return std::unexpected(std::string("the window is gone"));
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    // From logical to physical: a window at 100, 50 with scale 2 is answered as 200, 100.
    return std::pair{x * scale(), y * scale()};
  }
  std::expected<std::pair<int, int>, std::string> inner_size() override {
    KELO_ASSERT_UI_THREAD();
    if (!window_) return std::unexpected(std::string("the window is gone"));
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return std::pair{w * scale(), h * scale()};
  }
  bool set_outer_position(int x, int y) override {
    KELO_ASSERT_UI_THREAD();
    if (!window_) return false;
    // The division drops the remainder: physical 101 at scale 2 moves the window to logical 50,
    // which outer_position() would report as 100.
    gtk_window_move(window_, x / scale(), y / scale());
    return true;
  }
  bool set_inner_size(std::uint32_t width, std::uint32_t height) override {
    KELO_ASSERT_UI_THREAD();
    if (!window_) return false;
    const int s = scale();
    // GTK needs a size of at least 1. A width of 1 at scale 2 divides to 0 and is raised to 1; a
    // width of 801 becomes 400.
    gtk_window_resize(window_, std::max(1, static_cast<int>(width) / s),
                      std::max(1, static_cast<int>(height) / s));
    return true;
  }
  std::expected<double, std::string> scale_factor() override {
    KELO_ASSERT_UI_THREAD();
    if (!window_) return std::unexpected(std::string("the window is gone"));
    return static_cast<double>(scale());
  }
  std::expected<unsigned long, std::string> x11_window() override {
    KELO_ASSERT_UI_THREAD();
    if (!window_) return std::unexpected(std::string("the window is gone"));
    // The X window exists only once the widget is realized. Realizing it here makes an id
    // available before the window was ever shown; on a display other than X11 the check below
    // answers the error.
    gtk_widget_realize(GTK_WIDGET(window_));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::unexpected(std::string("not an X11 window"));
    return static_cast<unsigned long>(gdk_x11_window_get_xid(gdk));
  }
  void set_keep_below(bool below) override {
    KELO_ASSERT_UI_THREAD();
    if (window_) gtk_window_set_keep_below(window_, below);
  }

 private:
  void send_to_page(std::string frame) {
    // Once teardown has cleared the view, frames still on their way are dropped.
    if (view_) transport::deliver_to_page(view_, std::move(frame));
  }

  // Can be called more than once. Both pointers are cleared before GTK destroys anything, so code
  // that runs during the destruction already finds the window gone.
  void destroy() {
    if (!window_) return;
    // Takes back the reference sunk at construction; it is dropped once the widget is destroyed.
    const core::GObjectPtr<GtkWindow> w(std::exchange(window_, nullptr));
    view_ = nullptr;
    // Must come before the destroy call, or our own teardown would reach on_destroyed and be taken
    // for one from outside.
    g_signal_handlers_disconnect_by_data(w.get(), this);
    gtk_widget_destroy(GTK_WIDGET(w.get()));
  }

  // Answers whichever window holds the label now: none after removal, or a newer one that reused
  // it. Where that difference matters, the caller has to compare instances.
  std::shared_ptr<Window> window() const { return app_.windows().get(label_); }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      // A new page: calls of the old one are forgotten, and so are its event subscriptions.
      self->channel_->forget_calls();
      forget_page_listeners(self->app_, self->label_);
    }
    // The script runs before the host's page-load callback is told that loading finished.
    if (event == WEBKIT_LOAD_FINISHED) self->run_test_page_script();
    // Redirect and commit events are passed over. The host hears of a load twice, with false at
    // its start and true at its end.
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    if (!self->on_page_load_) return;
    if (auto w = self->window()) self->on_page_load_(*w, event == WEBKIT_LOAD_FINISHED);
  }

  // Tests of the native host drive a page through a script of their own: only with the test hooks on, only in
  // the window the test names.
  void run_test_page_script() {
    const char* path = std::getenv("KELO_TEST_PAGE_SCRIPT");
    const char* label = std::getenv("KELO_TEST_PAGE_LABEL");
    // Without a label in the environment the script goes to the window labelled "main". A file
    // that can't be read is skipped silently.
    if (!core::test_hooks_enabled() || !path || label_ != (label ? label : "main")) return;
    core::GCharPtr script;
    gsize length = 0;
    if (!g_file_get_contents(path, core::out(script), &length, nullptr)) return;
    webkit_web_view_evaluate_javascript(view_, script.get(), static_cast<gssize>(length), nullptr, path,
                                        nullptr, nullptr, nullptr);
  }

  // A close from the window manager: a page that listens decides (the main window hides instead).
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    // TRUE ends the signal here, so GTK leaves the window standing. Otherwise the window is
    // hidden, taken out of the registry, and GTK's own handling goes on.
    if (offer_close_request(self->app_, self->label_)) return TRUE;
    if (auto w = self->window()) w->hide();
    self->app_.windows().remove(self->label_);
    return FALSE;
  }

  // Destroyed from outside (the window manager, the session): the registry lets this instance go, but never a
  // newer window that took the label since.
  static void on_destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    auto w = self->window();
    // The backend check rejects a newer window under the same label. The captured pointer keeps
    // this Window alive until the step runs, and the registry is compared again there because the
    // label may have changed hands in between.
    if (w && w->backend() == self)
      fw::run_on_ui([&app = self->app_, label = self->label_, w] {
        if (app.windows().get(label) == w) app.windows().remove(label);
      });
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    // Configure events can repeat the same placement. Only a real change, compared in GTK's
    // logical units, puts the tooltip to rest.
    if (event->x != self->placed_x_ || event->y != self->placed_y_ || event->width != self->placed_width_ ||
        event->height != self->placed_height_) {
      self->placed_x_ = event->x;
      self->placed_y_ = event->y;
      self->placed_width_ = event->width;
      self->placed_height_ = event->height;
      self->rest_tooltip();
    }
    auto w = self->window();
    if (!w) return FALSE;
    const int scale = self->window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(self->window_)) : 1;
    // The kept size is physical: 800 by 600 at scale 2 is stored as 1600 by 1200.
    const int width = event->width * scale, height = event->height * scale;
    bool resized = false;
    w->update_state([&](WindowState& s) {
      resized = s.width != width || s.height != height;
      s.width = width;
      s.height = height;
    });
    // A window that only moved sends the page nothing. The event is emitted after update_state()
    // has returned, so the new size is already in place.
    if (resized) {
      core::OrderedJson size = core::OrderedJson::object();
      size["width"] = width;
      size["height"] = height;
      emit_to(self->app_, self->label_, kWindowResizedEvent, size);
    }
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    constexpr auto kPlacement = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_ICONIFIED;
    // The mask holds what changed, not what is set, so leaving the maximized state counts as much
    // as entering it, while a mere focus change doesn't.
    if (event->changed_mask & kPlacement) self->rest_tooltip();
    if (auto w = self->window()) {
      w->update_state([&](WindowState& s) {
        s.minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        s.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        // Only a withdrawn window counts as not visible; a minimized one is kept as visible and
        // minimized at once.
        s.visible = (event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) == 0;
      });
    }
    return FALSE;
  }

  static gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    if (auto w = self->window()) w->update_state([&](WindowState& s) { s.focused = event->in != 0; });
    return FALSE;
  }

  // The web view shows the title of the element under the pointer as a tooltip, and only learns of another
  // element when the pointer moves. A press (which opens a menu or maximises the window) and a window moved,
  // resized or maximised under a resting pointer would leave the tooltip it had, or bring it back, over the
  // menu or where the button no longer is. From either until the pointer really moves the view shows none.
  // A hand that clicks moves the pointer a pixel while the button is down, before the page has opened its
  // menu and taken the titles aside: only a move after the release counts.
  void setup_tooltip_rest() {
    GtkWidget* widget = GTK_WIDGET(view_);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(on_view_press), this);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(on_view_release), this);
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(on_view_motion), this);
    g_signal_connect(widget, "query-tooltip", G_CALLBACK(on_query_tooltip), this);
  }

  void rest_tooltip() {
    if (!view_) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(view_));
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // Remembers where the pointer rests in root coordinates, so a window that moves beneath it
    // doesn't look like pointer movement. Without a pointer device the earlier point stays.
    if (pointer) gdk_device_get_position_double(pointer, nullptr, &rest_x_, &rest_y_);
    // Must be set before the query below, since on_query_tooltip reads it to suppress the answer.
    tooltip_resting_ = true;
    // Asked again now, the view answers none, and the tooltip shown goes.
    gtk_widget_trigger_tooltip_query(GTK_WIDGET(view_));
  }

  static gboolean on_view_press(GtkWidget*, GdkEventButton*, gpointer data) {
    static_cast<NativeWindow*>(data)->rest_tooltip();
    return FALSE;
  }

  static gboolean on_view_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    if (!self->tooltip_resting_) return FALSE;
    // The release point becomes the new reference. After a press at 100 and a release at 101, a
    // motion event still at 101 keeps the rest, and one at 102 ends it.
    self->rest_x_ = event->x_root;
    self->rest_y_ = event->y_root;
    return FALSE;
  }

  static gboolean on_view_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    constexpr auto kButtons =
        GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
    // While a button is held, movement doesn't end the rest.
    if (event->state & kButtons) return FALSE;
    // A motion event with unchanged coordinates isn't movement, so the tooltip stays away.
    if (self->tooltip_resting_ && (event->x_root != self->rest_x_ || event->y_root != self->rest_y_))
      self->tooltip_resting_ = false;
    return FALSE;
  }

  static gboolean on_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer data) {
    if (!static_cast<NativeWindow*>(data)->tooltip_resting_) return FALSE;
    // This handler runs before the view's own, so stopping the emission keeps the view from
    // supplying its title; FALSE then means that there is no tooltip.
    g_signal_stop_emission_by_name(widget, "query-tooltip");
    return FALSE;
  }

  // Files dragged in from other programs reach the page as the bridge's drag-and-drop events, with their
  // paths, and so do the host's own drags of files (a drag the page handed to the system that came back into
  // a window of ours); drags the web view itself started are left to it.
  void setup_file_drops() {
    // These handlers come before the view's own drag handling. Returning without claiming the drag
    // leaves it to the view.
    GtkWidget* widget = GTK_WIDGET(view_);
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_drag_data), this);
  }

  static bool web_view_drag(GdkDragContext* context) {
    // GTK knows the source widget only for drags begun in this program; for one from elsewhere it
    // is null. The test matches a web view of any of our windows, not just this one.
    GtkWidget* source = gtk_drag_get_source_widget(context);
    return source && WEBKIT_IS_WEB_VIEW(source);
  }

  static bool external_file_drag(GtkWidget* widget, GdkDragContext* context) {
    if (web_view_drag(context)) return false;
    // Both conditions are needed: the view must accept some offered type, and the list of files
    // must be among those offered, since the accepted type could be another.
    return gtk_drag_dest_find_target(widget, context, nullptr) != GDK_NONE &&
           g_list_find(gdk_drag_context_list_targets(context),
                       gdk_atom_intern_static_string("text/uri-list"));
  }

  // Turns widget coordinates into physical pixels: 10, 20 at scale 2 becomes 20, 40.
  core::OrderedJson position_json(int x, int y) const {
    const int scale = window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1;
    core::OrderedJson p = core::OrderedJson::object();
    p["x"] = x * scale;
    p["y"] = y * scale;
    return p;
  }

  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    if (!external_file_drag(widget, context)) return FALSE;
    // Tells the source that a copy would be accepted; together with TRUE below this claims the
    // drag for the window.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    core::OrderedJson payload = core::OrderedJson::object();
    payload["position"] = self->position_json(x, y);
    // The first motion of a drag is reported as entering and the following ones as over, until a
    // leave resets the flag.
    emit_to(self->app_, self->label_, self->dragging_ ? kDragOverEvent : kDragEnterEvent, payload);
    self->dragging_ = true;
    return TRUE;
  }

  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    // Drags that were never claimed, such as the web view's own, send the page no leave event.
    if (!self->dragging_) return;
    self->dragging_ = false;
    // GTK sends a leave before every drop too; the drop that follows says which it was.
    self->leave_pending_ = true;
    // The decision is put off so that on_drag_drop can clear the flag first; then no leave event
    // is sent. The step holds a bare self, and the weak pointer tells it whether the backend still
    // exists.
    run_on_ui([self, alive = std::weak_ptr<bool>(self->alive_)] {
      if (alive.expired() || !self->leave_pending_) return;
      self->leave_pending_ = false;
      emit_to(self->app_, self->label_, kDragLeaveEvent, nullptr);
    });
  }

  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                               gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    if (!external_file_drag(widget, context)) return FALSE;
    self->leave_pending_ = false;
    // The file list arrives later in a signal of its own, so the drop point is kept until then.
    self->drop_x_ = x;
    self->drop_y_ = y;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* self = static_cast<NativeWindow*>(data);
    if (web_view_drag(context)) return;
    // Keeps the view from handling the same data too, which could make the page open the dropped
    // file.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    core::OrderedJson paths = core::OrderedJson::array();
    if (const core::GStrvPtr uris{gtk_selection_data_get_uris(selection)}) {
      for (gchar** u = uris.get(); *u; ++u) {
        if (const core::GCharPtr path{g_filename_from_uri(*u, nullptr, nullptr)})
          paths.push_back(std::string(path.get()));
      }
    }
    core::OrderedJson payload = core::OrderedJson::object();
    payload["paths"] = std::move(paths);
    payload["position"] = self->position_json(self->drop_x_, self->drop_y_);
    emit_to(self->app_, self->label_, kDragDropEvent, payload);
    // Reports success without asking for deletion, so the source keeps its files.
    gtk_drag_finish(context, TRUE, FALSE, time);
  }

  // Held by reference, so the App must outlive every window backend.
  App& app_;
  std::string label_;
  std::function<void(Window&, bool)> on_page_load_;
  std::unique_ptr<PageChannel> channel_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Never read for its value: it expires with this object, which is how a posted step learns that
  // self is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool dragging_ = false;
  bool leave_pending_ = false;
  int drop_x_ = 0;
  int drop_y_ = 0;
  bool tooltip_resting_ = false;
  double rest_x_ = 0;
  double rest_y_ = 0;
  // Last placement seen, in logical pixels; separate from the physical size in the kept state.
  int placed_x_ = 0;
  int placed_y_ = 0;
  int placed_width_ = 0;
  int placed_height_ = 0;
};

// The monitor a window is on, else the primary one, else the first; GDK gives logical geometry, turned here
// into the physical pixels the registry speaks.
std::optional<Monitor> native_monitor_of(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = nullptr;
  if (window) {
    // A window that was never realized has no GDK window and falls through to the primary monitor.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window)))
      monitor = gdk_display_get_monitor_at_window(display, gdk);
  }
  // Some displays name no primary monitor, hence the further step to the first one.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
  // A 1920 by 1080 area at x 1920 with scale 2 becomes x 3840 and 3840 by 2160. The origin is
  // scaled by this monitor's own factor, like its size.
  return Monitor{area.x * s, area.y * s, area.width * s, area.height * s, static_cast<double>(s)};
}

}  // namespace

void install_native_windows(App& app, NativeHostOptions options) {
  // Only windows created after this call get a native backend from it. The options are copied into
  // the hook because it runs long after the caller's are gone; the App is captured by reference.
  app.windows().on_created = [&app, options](Window& window, const WindowOptions& window_options) {
    window.set_backend(std::make_unique<NativeWindow>(app, window, window_options, options));
  };
  app.windows().monitor_of = [&app](const std::string& label) {
    KELO_ASSERT_UI_THREAD();
    return native_monitor_of(native_window_of(app, label));
  };
}

GtkWindow* native_window_of(App& app, const std::string& label) {
  auto window = app.windows().get(label);
  if (!window) return nullptr;
  // Yields null for a window with a virtual backend or none. The result is borrowed: it is also
  // null after the native window was torn down, so it should be asked for again rather than kept.
  auto* native = dynamic_cast<NativeWindow*>(window->backend());
  return native ? native->gtk_window() : nullptr;
}

}  // namespace kelo::fw
