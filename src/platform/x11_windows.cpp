/*
 * Talks to the window manager through the root window: x11_client_windows reads its window list
 * and then the pid and title of each entry, and x11_request_close sends it one close message per
 * window. Both build a Connection, which must pass ok() before it is used further. ask_property
 * sends a request without waiting and take_property collects the answer, so requests for many
 * windows can be under way at once. text_of and cardinals_of turn a missing reply or one of the
 * wrong format into an empty result.
 */
#include "platform/x11_windows.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "core/utf8.hpp"

namespace kelo::platform {
namespace {

// xcb, not Xlib: a failed request (a window that closed meanwhile) comes back as an error value instead of
// going to the process-wide error handler that GDK owns.
struct Connection {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;

  Connection() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    int screen_number = 0;
    // xcb_connect does not return null on failure but a connection in an error state, which still
    // has to be disconnected; hence the destructor tests only for null.
    conn = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(conn)) return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // With DISPLAY ":0.1" the screen number is 1 and the loop takes one step. If the server has
    // fewer screens, rem reaches 0, root stays 0 and ok() is false.
    for (int i = 0; i < screen_number && it.rem; ++i)
      xcb_screen_next(&it);
    if (it.rem) root = it.data->root;
  }
  ~Connection() {
    if (conn) xcb_disconnect(conn);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return conn && !xcb_connection_has_error(conn) && root != 0; }

  xcb_atom_t atom(const char* name) const {
    // The 0 asks the server to create a name it does not know yet, so XCB_ATOM_NONE here means
    // that the request failed.
    auto cookie = xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(conn, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }
};

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

PropertyReply take_property(xcb_connection_t* conn, xcb_get_property_cookie_t cookie) {
  // xcb sets either the reply or the error. The error is freed here and the caller sees just a
  // null reply, as for a window that has closed.
  xcb_generic_error_t* error = nullptr;
  PropertyReply reply(xcb_get_property_reply(conn, cookie, &error), &std::free);
  std::free(error);
  return reply;
}

xcb_get_property_cookie_t ask_property(const Connection& c, xcb_window_t window, xcb_atom_t property,
                                       xcb_atom_t type) {
  // The length counts 32-bit units: 1 << 16 of them are 262144 bytes, or 65536 window ids, and
  // anything longer is cut off there.
  return xcb_get_property(c.conn, 0, window, property, type, 0, 1 << 16);
}

std::optional<std::string> text_of(const PropertyReply& reply) {
  if (!reply || reply->format != 8) return std::nullopt;
  const int length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(length));
}

std::vector<std::uint32_t> cardinals_of(const PropertyReply& reply) {
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes and xcb packs format 32 items into 4 bytes each, so 12 bytes are
  // 3 values.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(values, values + count);
}

}  // namespace

std::vector<ClientWindow> x11_client_windows() {
  Connection c;
  if (!c.ok()) return {};
  const xcb_atom_t client_list = c.atom("_NET_CLIENT_LIST");
  const xcb_atom_t wm_pid = c.atom("_NET_WM_PID");
  const xcb_atom_t net_wm_name = c.atom("_NET_WM_NAME");
  const xcb_atom_t utf8 = c.atom("UTF8_STRING");
  const auto ids = cardinals_of(take_property(c.conn, ask_property(c, c.root, client_list, XCB_ATOM_WINDOW)));

  struct Pending {
    xcb_get_property_cookie_t pid, net_name, name;
  };
  std::vector<Pending> pending;
  pending.reserve(ids.size());
  // All requests go out before the first reply is awaited: 50 windows send 150 requests without a
  // wait for each.
  for (auto id : ids)
    pending.push_back({ask_property(c, id, wm_pid, XCB_ATOM_CARDINAL), ask_property(c, id, net_wm_name, utf8),
                       ask_property(c, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY)});

  std::vector<ClientWindow> out;
  out.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ClientWindow window;
    window.id = ids[i];
    // A window that closed since the list was read stays in the result, with pid 0 and an empty
    // title.
    auto pid = cardinals_of(take_property(c.conn, pending[i].pid));
    if (!pid.empty()) window.pid = static_cast<pid_t>(pid.front());
    auto net_name = text_of(take_property(c.conn, pending[i].net_name));
    auto name = text_of(take_property(c.conn, pending[i].name));
    window.title = core::to_valid_utf8(net_name ? *net_name : name.value_or(""));
    out.push_back(std::move(window));
  }
  return out;
}

bool x11_request_close(const std::vector<std::uint32_t>& windows) {
  if (windows.empty()) return false;
  Connection c;
  if (!c.ok()) return false;
  const xcb_atom_t close_window = c.atom("_NET_CLOSE_WINDOW");
  const xcb_atom_t supported = c.atom("_NET_SUPPORTED");
  const auto offered = cardinals_of(take_property(c.conn, ask_property(c, c.root, supported, XCB_ATOM_ATOM)));
  // Without a manager the offered list is normally empty, and the search then fails as well.
  if (close_window == XCB_ATOM_NONE ||
      std::find(offered.begin(), offered.end(), close_window) == offered.end())
    return false;
  for (auto id : windows) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = close_window;
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2;  // the request comes from a pager-like tool, not from the application itself
    // The message goes to the root window, where the manager listens with these two masks;
    // event.window says which window is meant.
    xcb_send_event(c.conn, 0, c.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
  }
  // A round trip before hanging up: a server may drop what a closed connection left unread.
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> synced(
      xcb_get_input_focus_reply(c.conn, xcb_get_input_focus(c.conn), nullptr), &std::free);
  // True means that the server has taken in the messages, not that any window has closed: an
  // application may still ask its user or refuse.
  return synced != nullptr;
}

}  // namespace kelo::platform
