#include "framework/transport/loopback.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include <libsoup/soup.h>

#include "core/glib_ptr.hpp"
#include "core/json.hpp"
#include "core/now_ms.hpp"
#include "core/unique_fd.hpp"
#include "framework/acl.hpp"
#include "framework/answer_parts.hpp"
#include "framework/app.hpp"
#include "framework/assets.hpp"
#include "framework/events.hpp"
#include "framework/framework_ops.hpp"
#include "framework/local_file.hpp"
#include "framework/memory_release.hpp"
#include "framework/runtime.hpp"
#include "framework/transport/listener.hpp"
#include "framework/transport/socket_backlog.hpp"

namespace kelo::fw::transport {

namespace {

// Above this libsoup itself closes the socket (1009); between kMaxFrameBytes and this a frame still gets an
// error answer.
constexpr guint64 kHardFrameCap = guint64{128} << 20;
constexpr std::size_t kFileChunk = 256 * 1024;
constexpr std::size_t kBatchBytes = 1 << 20;
constexpr std::string_view kOpenPageEvent = "window://open-page";
// What one page may leave unread before its socket is closed: far above any burst of events a reading page
// sees, far below what a page that stopped reading would otherwise make the host keep. A page that reads may
// have a larger answer on its way; it is let go only once it has also taken nothing for kStallMs.
constexpr std::uint64_t kOutboxBound = std::uint64_t{128} << 20;
// What all pages together may leave unread: several pages that each stay under their own bound must not add
// up to more than the host can hold. Over it, the page with most unread is let go first.
constexpr std::uint64_t kTotalUnreadBound = std::uint64_t{256} << 20;
constexpr std::int64_t kStallMs = 5000;
// What may be handed to libsoup and the kernel ahead of what the page has taken: enough to keep the loopback
// busy between two looks at it, little enough that the rest waits as the frames themselves.
constexpr std::uint64_t kSendWindow = std::uint64_t{4} << 20;
// Answers waiting beyond this hold the page's further calls back.
constexpr std::uint64_t kHoldAnswerBytes = std::uint64_t{32} << 20;
constexpr guint kMaxPumpIntervalMs = 64;
constexpr std::size_t kLargeFrameBytes = std::size_t{1} << 20;

std::string_view header(SoupServerMessage* msg, const char* name) {
  const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return value ? std::string_view(value) : std::string_view();
}

// get_one answers only one of several, so a second Host header could hide behind an allowed one.
int header_count(SoupServerMessage* msg, const char* name) {
  struct Count {
    const char* name;
    int n = 0;
  } count{name};
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(msg),
      +[](const char* header_name, const char*, gpointer data) {
        auto* c = static_cast<Count*>(data);
        if (g_ascii_strcasecmp(header_name, c->name) == 0) ++c->n;
      },
      &count);
  return count.n;
}

bool has_header(SoupServerMessage* msg, const char* name) {
  return soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name) != nullptr;
}

std::optional<std::string> query_param(SoupServerMessage* msg, const char* name) {
  const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
  if (!query) return std::nullopt;
  const core::CPtr<GHashTable, g_hash_table_unref> form(soup_form_decode(query));
  if (const auto* value = static_cast<const char*>(g_hash_table_lookup(form.get(), name))) return value;
  return std::nullopt;
}

std::optional<std::string> cookie_value(SoupServerMessage* msg, std::string_view name) {
  std::string_view rest = header(msg, "Cookie");
  while (!rest.empty()) {
    const auto semi = rest.find(';');
    std::string_view item = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    while (!item.empty() && item.front() == ' ')
      item.remove_prefix(1);
    const auto eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == name) return std::string(item.substr(eq + 1));
  }
  return std::nullopt;
}

// A page of ours holds the bridge to the host: no other page may frame it and take it over.
void refuse_framing(SoupMessageHeaders* out) {
  soup_message_headers_replace(out, "X-Frame-Options", "DENY");
  soup_message_headers_replace(out, "Content-Security-Policy", "frame-ancestors 'none'");
}

void answer_plain(SoupServerMessage* msg, guint status, std::string_view text) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text.data(),
                                   text.size());
}

// What a browser shows for an address whose token is not this run's: most often an old tab of an earlier run
// (the token is new every run) that the user reloaded. It says so in the interface's language; it is a fixed
// text that runs nothing and loads nothing, and it names neither the token nor the port.
constexpr std::string_view kStaleAddressStyle =
    ":root{color-scheme:light dark;--bg:#f3f5f8;--bg-elev:#fff;--border:#dde3ea;--text:#1f2933;"
    "--text-soft:#5b6b7b;--shadow:0 6px 24px rgba(20,40,80,.14)}"
    "@media (prefers-color-scheme:dark){:root{--bg:#161a20;--bg-elev:#1d222a;--border:#2c343f;"
    "--text:#e6ebf0;--text-soft:#a4b0bd;--shadow:0 6px 24px rgba(0,0,0,.5)}}"
    "html,body{margin:0;height:100%;background:var(--bg);color:var(--text)}"
    "body{display:flex;align-items:center;justify-content:center;"
    "font:14px/1.6 \"Segoe UI\",\"PingFang SC\",\"Microsoft YaHei\",sans-serif}"
    "main{width:420px;max-width:calc(100vw - 40px);box-sizing:border-box;padding:20px 24px;"
    "background:var(--bg-elev);border:1px solid var(--border);border-radius:12px;box-shadow:var(--shadow)}"
    "h1{margin:0 0 8px;font-size:16px}p{margin:0 0 8px;color:var(--text-soft)}p:last-child{margin:0}"
    "code{font-family:ui-monospace,monospace;color:var(--text)}";

std::string stale_address_page() {
  std::string page =
      "<!doctype html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Kelo：此地址已失效</title><style>";
  page += kStaleAddressStyle;
  page +=
      "</style></head><body><main role=\"alert\"><h1>此地址已失效</h1>"
      "<p>这个地址不属于正在运行的 Kelo：Kelo 已退出或已重新启动，每次启动都会换用新的地址。</p>"
      "<p>请打开 Kelo 启动时打印的地址；再次运行 <code>kelo</code> 会打印正在运行的 Kelo 的地址。</p>"
      "</main></body></html>\n";
  return page;
}

// Nothing but the one inline style may load or run, and no page may frame it.
std::string stale_address_policy() {
  const core::CPtr<GChecksum, g_checksum_free> sum(g_checksum_new(G_CHECKSUM_SHA256));
  g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(kStaleAddressStyle.data()),
                    static_cast<gssize>(kStaleAddressStyle.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum.get(), digest, &length);
  const core::GCharPtr hash(g_base64_encode(digest, length));
  return std::string("default-src 'none'; style-src 'sha256-") + hash.get() +
         "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// Refused like every other request without the token (same status, nothing done); only what a browser shows
// for it is a page of ours.
void refuse_stale_address(SoupServerMessage* msg) {
  static const std::string page = stale_address_page();
  static const std::string policy = stale_address_policy();
  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(out, "X-Content-Type-Options", "nosniff");
  soup_message_headers_replace(out, "Content-Security-Policy", policy.c_str());
  soup_message_headers_replace(out, "X-Frame-Options", "DENY");
  soup_message_headers_replace(out, "Cache-Control", "no-store");
  soup_server_message_set_status(msg, SOUP_STATUS_FORBIDDEN, nullptr);
  soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, page.data(),
                                   page.size());
}

// A local file sent in chunks as the socket takes them, so that a large video never sits in memory.
struct FileSend {
  core::UniqueFd fd;
  std::uint64_t next = 0;
  std::uint64_t end = 0;  // exclusive
};

void append_next_chunk(SoupServerMessage* msg, FileSend* send) {
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (send->next >= send->end) {
    soup_message_body_complete(body);
    return;
  }
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(kFileChunk, send->end - send->next));
  core::GCharPtr buffer(static_cast<char*>(g_malloc(want)));
  const ssize_t got = pread(send->fd.get(), buffer.get(), want, static_cast<off_t>(send->next));
  if (got <= 0) {
    // The file shrank or failed under us: the declared length can no longer be met, so end the response.
    soup_message_body_complete(body);
    return;
  }
  send->next += static_cast<std::uint64_t>(got);
  soup_message_body_append(body, SOUP_MEMORY_TAKE, buffer.release(), static_cast<gsize>(got));
}

void on_file_chunk_written(SoupServerMessage* msg, gpointer data) {
  append_next_chunk(msg, static_cast<FileSend*>(data));
}

}  // namespace

std::string new_token() {
  unsigned char bytes[32];
  std::size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes for the session token");
    }
    have += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

bool tokens_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// One page attached to one window over its WebSocket.
//
// libsoup takes whatever it is given into a queue of its own and says nothing of how much of it the page has
// read, so frames wait here instead, and only so many bytes at a time go to libsoup: the connection counts
// what it handed over and asks the kernel how much the page acknowledged. A page that reads is handed its
// frames as fast as it takes them, whatever their size; a page that stopped reading is let go (below).
struct PageConnection : std::enable_shared_from_this<PageConnection> {
  LoopbackServer::Impl* server = nullptr;
  std::string label;
  core::GObjectPtr<SoupWebsocketConnection> socket;
  std::shared_ptr<Window> window;
  bool current = true;

  // The TCP socket under the WebSocket, to learn how much of what was handed to libsoup the page has taken.
  core::GObjectPtr<GSocket> tcp;
  std::uint64_t handed = 0;
  std::uint64_t acked = 0;
  // When the page last took a byte, or had nothing to take.
  std::int64_t last_taken_ms = core::now_ms();

  // A frame on its way, and how much of it (parts of a large answer) is handed over already.
  struct Waiting {
    OutboxFrame frame;
    bool admitted = false;
    std::size_t parts_sent = 0;
    std::size_t bytes_sent = 0;
  };
  std::deque<Waiting> waiting;
  std::uint64_t waiting_answer_bytes = 0;  // of answers to the page's calls, which it asks for
  std::uint64_t waiting_other_bytes = 0;   // of events and the channel's own frames, which come unasked
  guint pump_source = 0;
  guint pump_interval_ms = 1;
  // Closed once what waits has gone.
  bool close_when_sent = false;

  // Let go for leaving too much unread: nothing more is handed to it, though libsoup only sees the end of
  // the stream at its next turn.
  bool cut_off = false;

  ~PageConnection() {
    if (pump_source != 0) g_source_remove(pump_source);
  }

  bool open() const {
    return !cut_off && socket &&
           soup_websocket_connection_get_state(socket.get()) == SOUP_WEBSOCKET_STATE_OPEN;
  }

  // Handed to libsoup but not acknowledged by the page, as last measured.
  std::uint64_t in_flight() const { return handed > acked ? handed - acked : 0; }
  // Everything the page has not read.
  std::uint64_t unread() const { return in_flight() + waiting_answer_bytes + waiting_other_bytes; }
  // What it has not read of what it did not ask for: the host cannot stop making more of it.
  std::uint64_t unread_unasked() const { return in_flight() + waiting_other_bytes; }
  bool stalled() const { return unread() > 0 && core::now_ms() - last_taken_ms >= kStallMs; }

  void measure() {
    const std::int64_t now = core::now_ms();
    // Without the kernel's figure everything handed over counts as taken: the window would otherwise fill
    // once and never open again.
    const std::optional<std::uint64_t> taken =
        tcp ? transport::tcp_bytes_acked(g_socket_get_fd(tcp.get())) : std::nullopt;
    const std::uint64_t now_acked = taken.value_or(handed);
    if (now_acked > acked) {
      acked = now_acked;
      last_taken_ms = now;
    }
    if (unread() == 0) last_taken_ms = now;
  }

  // A page that stopped reading: let it go as after a reload (its page connects anew), so that what waits for
  // it is freed and no other window waits behind it.
  void cut_off_page() {
    if (cut_off) return;
    cut_off = true;
    g_printerr("kelo: the page of window %s left %llu bytes unread; its connection is closed\n",
               label.c_str(), static_cast<unsigned long long>(unread()));
    waiting.clear();
    waiting_answer_bytes = 0;
    waiting_other_bytes = 0;
    channel->forget_calls();
    release_freed_memory_soon();
    if (tcp) transport::shut_down_socket(g_socket_get_fd(tcp.get()));
  }

  // The frames that left the outbox together, queued behind what waits already.
  void send_frames(std::vector<OutboxFrame>& frames) {
    if (!open()) {
      for (const auto& frame : frames)
        if (frame.text.size() >= kLargeFrameBytes) release_freed_memory_soon();
      return;
    }
    for (auto& frame : frames)
      enqueue(std::move(frame));
    pump();
  }

  // A frame of the page channel's own (an answer to a frame it could not take).
  void send(std::string frame) {
    if (!open()) return;
    enqueue(OutboxFrame{.text = std::move(frame)});
    pump();
  }

  void enqueue(OutboxFrame frame) {
    // A page that had nothing to take was not keeping anything waiting: its clock starts now.
    if (unread() == 0) last_taken_ms = core::now_ms();
    (frame.answers_call != 0 ? waiting_answer_bytes : waiting_other_bytes) += frame.text.size();
    waiting.push_back(Waiting{.frame = std::move(frame)});
  }

  void sent(Waiting& item, std::size_t bytes) {
    item.bytes_sent += bytes;
    (item.frame.answers_call != 0 ? waiting_answer_bytes : waiting_other_bytes) -= bytes;
  }

  void drop_front() {
    Waiting& item = waiting.front();
    sent(item, item.frame.text.size() - item.bytes_sent);
    pop_front();
  }

  // A large answer goes out over many turns of the loop, long after it was posted, and libsoup holds its
  // last parts until the page has them: the allocator is told to give the memory back once the page took
  // everything.
  void pop_front() {
    if (waiting.front().frame.text.size() >= kLargeFrameBytes) release_pending = true;
    waiting.pop_front();
  }
  bool release_pending = false;

  // Whether the first waiting frame goes to this page; one that does not is dropped.
  bool admit_front() {
    Waiting& item = waiting.front();
    if (item.admitted) return true;
    if (channel->admits(item.frame)) return item.admitted = true;
    drop_front();
    return false;
  }

  // Hands frames to libsoup while the page has taken most of what it was handed. Small frames travel
  // together as one message (a JSON array of frames): the browser handles each message as a task of its own,
  // which limits a burst of events far more than the socket does. A large array answer goes as its part
  // frames, each a message of its own and made only when it goes, so that the browser receives and parses it
  // in several tasks, the small first part first; they stay in the frames' order.
  void pump() {
    if (!open()) return;
    const std::uint64_t taken_before = acked;
    measure();
    while (!waiting.empty() && in_flight() < kSendWindow && open()) {
      if (!admit_front()) continue;
      Waiting& front = waiting.front();
      const auto& cuts = front.frame.part_cuts;
      if (!cuts.empty()) {
        hand_over(answer_part_frame(front.frame.text, cuts, front.parts_sent));
        const std::size_t end =
            front.parts_sent < cuts.size() ? cuts[front.parts_sent] + 1 : front.frame.text.size();
        sent(front, end - front.bytes_sent);
        if (++front.parts_sent > cuts.size()) pop_front();
        continue;
      }
      std::vector<std::string> batch;
      std::size_t bytes = 0;
      while (!waiting.empty() && bytes < kBatchBytes && admit_front() &&
             waiting.front().frame.part_cuts.empty()) {
        bytes += waiting.front().frame.text.size() + 1;
        if (waiting.front().frame.text.size() >= kLargeFrameBytes) release_pending = true;
        batch.push_back(std::move(waiting.front().frame.text));
        sent(waiting.front(), batch.back().size());
        waiting.pop_front();
      }
      if (batch.size() == 1) {
        hand_over(batch.front());
      } else if (!batch.empty()) {
        std::string message;
        message.reserve(bytes + 1);
        message.push_back('[');
        for (const auto& text : batch) {
          if (message.size() > 1) message.push_back(',');
          message.append(text);
        }
        message.push_back(']');
        hand_over(message);
      }
    }
    if (!open()) return;
    if (release_pending && unread() == 0) {
      release_pending = false;
      release_freed_memory_soon();
    }
    // A page that stopped reading would keep the connection of a closed window open for ever.
    if (close_when_sent && (waiting.empty() || stalled())) {
      soup_websocket_connection_close(socket.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, "window closed");
      return;
    }
    keep_unread_bounded();
    if (cut_off) return;
    // Room for answers again: the page's calls that waited for it are taken.
    channel->resume_soon();
    channel->poke_answer_gate();
    if (!waiting.empty() || release_pending) {
      // Soon while the page takes what it is handed, more slowly while it does not.
      pump_interval_ms = acked > taken_before ? 1 : std::min<guint>(pump_interval_ms * 2, kMaxPumpIntervalMs);
      schedule_pump();
    }
  }

  void schedule_pump() {
    if (pump_source != 0) return;
    pump_source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, pump_interval_ms,
        +[](gpointer data) -> gboolean {
          if (auto conn = static_cast<std::weak_ptr<PageConnection>*>(data)->lock()) {
            conn->pump_source = 0;
            conn->pump();
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<PageConnection>(weak_from_this()),
        +[](gpointer data) { delete static_cast<std::weak_ptr<PageConnection>*>(data); });
  }

  void hand_over(const std::string& message) {
    // The connection copies the message into its own frame before this returns, so the bytes are lent.
    const core::CPtr<GBytes, g_bytes_unref> bytes(g_bytes_new_static(message.data(), message.size()));
    soup_websocket_connection_send_message(socket.get(), SOUP_WEBSOCKET_DATA_TEXT, bytes.get());
    handed += transport::websocket_frame_bytes(message.size());
  }

  // Lets the page go when what it did not ask for piles up (events; the host makes those whatever the page
  // does), or when anything at all piles up while it has taken nothing for a while. Answers alone may wait
  // longer: the page asked for them, and its further calls wait until they have gone.
  void keep_unread_bounded() {
    if (unread_unasked() > kOutboxBound || (unread() > kOutboxBound && stalled())) return cut_off_page();
    keep_total_unread_bounded();
  }
  void keep_total_unread_bounded();

  // The page's own frames, through the shared page channel.
  std::unique_ptr<PageChannel> channel;
  void on_text(std::string_view text) {
    // What a page that was let go still sent is not run: nothing of its answers would reach it.
    if (cut_off) return;
    channel->on_text(text);
    if (channel->waiting_bytes() > kOutboxBound) cut_off_page();
  }
};

struct LoopbackServer::Impl {
  App* app = nullptr;
  DispatchFn dispatch;
  core::GObjectPtr<SoupServer> server;
  std::unique_ptr<Listener> listener;
  int port = 0;
  std::string token;
  std::string cookie_name;
  std::set<std::shared_ptr<PageConnection>> connections;
  std::map<std::string, std::weak_ptr<PageConnection>> by_label;

  bool host_ok(std::string_view host) const {
    const std::string suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
  }

  // Runs for every request on every path, the WebSocket's included, before any handler.
  void guard(SoupServerMessage* msg) {
    if (soup_server_message_get_status(msg) != 0) return;
    // The HTTP library of this platform loses the descriptor of an idle keep-alive connection that the
    // client closes, so every plain request ends its connection once answered; on the loopback a new
    // connection costs next to nothing.
    if (!has_header(msg, "Upgrade"))
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
    // Another origin's page may neither embed nor read anything of ours (a local file as a picture or a
    // script, the page itself in a frame); the browser tells it apart by the answer's policy alone.
    soup_message_headers_replace(soup_server_message_get_response_headers(msg),
                                 "Cross-Origin-Resource-Policy", "same-origin");
    if (header_count(msg, "Host") > 1 || header_count(msg, "Origin") > 1)
      return answer_plain(msg, SOUP_STATUS_BAD_REQUEST, "Bad Request");
    const std::string_view host = header(msg, "Host");
    if (!host_ok(host)) return answer_plain(msg, SOUP_STATUS_FORBIDDEN, "Forbidden");
    // A page of ours sends its own origin or none; anything else (other sites, sandboxed "null") is refused.
    if (has_header(msg, "Origin") && header(msg, "Origin") != "http://" + std::string(host))
      return answer_plain(msg, SOUP_STATUS_FORBIDDEN, "Forbidden");
    const auto from_query = query_param(msg, "token");
    const auto from_cookie = cookie_value(msg, cookie_name);
    const bool token_ok = (from_query && tokens_equal(*from_query, token)) ||
                          (from_cookie && tokens_equal(*from_cookie, token));
    if (!token_ok) return refuse_stale_address(msg);
    listener->vouch(msg);
    const char* method = soup_server_message_get_method(msg);
    if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
      return answer_plain(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "Method Not Allowed");
    }
  }

  void serve(SoupServerMessage* msg, const char* path);
  // A local file is shown sandboxed, so that it can never act as one of our pages; a test page is one.
  enum class FileKind { LocalFile, TestPage };
  void serve_local_file(SoupServerMessage* msg, const std::string& path, FileKind kind);
  void set_token_cookie(SoupServerMessage* msg) const;
  void check_upgrade(SoupServerMessage* msg);
  void attach(SoupServerMessage* msg, SoupWebsocketConnection* socket);
  void detach(PageConnection* conn);
  void window_closed(const std::string& label);
  void window_created(Window& window, const WindowOptions& options);
  void announce_page(const std::string& label, const std::string& url);
  // Over the bound of all pages together, the pages with most unread that they did not ask for are let go,
  // then those with most unread of those that have taken nothing for a while, until the rest is under it.
  void keep_total_unread_bounded();

  // The label whose page is connecting right now: its window is made by the connection, not by the host.
  std::string attaching;
  // When each host-opened window's page was last asked for, while it has not connected yet.
  std::map<std::string, std::int64_t> announced_ms;
};

void PageConnection::keep_total_unread_bounded() {
  server->keep_total_unread_bounded();
}

// The sum is taken from the figures last measured, which only ever overstate what a page has not read; only
// when it is over the bound are the others measured anew.
void LoopbackServer::Impl::keep_total_unread_bounded() {
  const auto total = [this](std::uint64_t (PageConnection::*unread)() const) {
    std::uint64_t sum = 0;
    for (const auto& conn : connections)
      if (!conn->cut_off) sum += (conn.get()->*unread)();
    return sum;
  };
  if (total(&PageConnection::unread) <= kTotalUnreadBound) return;
  for (const auto& conn : connections)
    if (!conn->cut_off) conn->measure();
  const auto let_go = [&](std::uint64_t (PageConnection::*unread)() const, bool stalled_only) {
    while (total(unread) > kTotalUnreadBound) {
      PageConnection* slowest = nullptr;
      for (const auto& conn : connections) {
        if (conn->cut_off || (stalled_only && !conn->stalled())) continue;
        if (!slowest || (conn.get()->*unread)() > (slowest->*unread)()) slowest = conn.get();
      }
      if (!slowest) return;
      slowest->cut_off_page();
    }
  };
  let_go(&PageConnection::unread_unasked, false);
  let_go(&PageConnection::unread, true);
}

void LoopbackServer::Impl::serve(SoupServerMessage* msg, const char* path) {
  const std::string_view url_path(path ? path : "/");
  if (url_path.starts_with("/asset/")) {
    const std::string local = asset_path_from_url_path(url_path);
    if (local.empty()) return answer_plain(msg, SOUP_STATUS_NOT_FOUND, "Not Found");
    return serve_local_file(msg, local, FileKind::LocalFile);
  }
  if (url_path.starts_with("/__test__/")) {
    const std::string local = test_page_path(url_path);
    if (local.empty()) return answer_plain(msg, SOUP_STATUS_NOT_FOUND, "Not Found");
    return serve_local_file(msg, local, FileKind::TestPage);
  }
  auto file = find_page_file(url_path);
  if (!file) return answer_plain(msg, SOUP_STATUS_NOT_FOUND, "Not Found");
  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  if (file->content_type == "text/html") {
    set_token_cookie(msg);
    refuse_framing(out);
  }
  soup_message_headers_replace(out, "Cache-Control", "no-store");
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  // The decompressed files are kept for the life of the process.
  soup_server_message_set_response(msg, file->content_type.c_str(), SOUP_MEMORY_STATIC, file->bytes->data(),
                                   file->bytes->size());
}

// A page loaded with the token in its query keeps it as a cookie for its later requests and its socket.
void LoopbackServer::Impl::set_token_cookie(SoupServerMessage* msg) const {
  const auto from_query = query_param(msg, "token");
  if (!from_query || !tokens_equal(*from_query, token)) return;
  const std::string cookie = cookie_name + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
  soup_message_headers_append(soup_server_message_get_response_headers(msg), "Set-Cookie", cookie.c_str());
}

void LoopbackServer::Impl::serve_local_file(SoupServerMessage* msg, const std::string& path, FileKind kind) {
  auto file = open_local_file(path, header(msg, "Range"));
  if (!file) {
    return file.error() == EACCES ? answer_plain(msg, SOUP_STATUS_FORBIDDEN, "Forbidden")
                                  : answer_plain(msg, SOUP_STATUS_NOT_FOUND, "Not Found");
  }
  auto send = std::make_unique<FileSend>();
  send->fd = std::move(file->fd);
  const std::uint64_t size = file->size;

  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(out, "X-Content-Type-Options", "nosniff");
  if (kind == FileKind::LocalFile) {
    soup_message_headers_replace(out, "Content-Security-Policy", "sandbox");
  } else if (content_type_for(path) == "text/html") {
    set_token_cookie(msg);
    refuse_framing(out);
  }
  soup_message_headers_replace(out, "Accept-Ranges", "bytes");
  soup_message_headers_replace(out, "Cache-Control", "no-cache");

  const RangeRequest range = file->range;
  if (range.kind == RangeKind::Unsatisfiable) {
    const std::string content_range = "bytes */" + std::to_string(size);
    soup_message_headers_replace(out, "Content-Range", content_range.c_str());
    return answer_plain(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, "Range Not Satisfiable");
  }
  send->next = range.kind == RangeKind::Partial ? range.range.first : 0;
  send->end = range.kind == RangeKind::Partial ? range.range.last + 1 : size;
  if (range.kind == RangeKind::Partial) {
    const std::string content_range = "bytes " + std::to_string(range.range.first) + "-" +
                                      std::to_string(range.range.last) + "/" + std::to_string(size);
    soup_message_headers_replace(out, "Content-Range", content_range.c_str());
    soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
  } else {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  }
  const std::string type(content_type_for(path));
  soup_message_headers_replace(out, "Content-Type", type.c_str());
  soup_message_headers_set_content_length(out, static_cast<goffset>(send->end - send->next));

  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (soup_server_message_get_method(msg) == SOUP_METHOD_HEAD) {
    soup_message_body_complete(body);
    return;
  }
  soup_message_body_set_accumulate(body, FALSE);
  FileSend* raw = send.release();
  g_object_set_data_full(G_OBJECT(msg), "kelo-file-send", raw,
                         [](gpointer p) { delete static_cast<FileSend*>(p); });
  g_signal_connect(msg, "wrote-chunk", G_CALLBACK(on_file_chunk_written), raw);
  append_next_chunk(msg, raw);
}

void LoopbackServer::Impl::check_upgrade(SoupServerMessage* msg) {
  const auto label = query_param(msg, "label");
  if (!label || !acl::is_page_label(*label)) answer_plain(msg, SOUP_STATUS_BAD_REQUEST, "Bad Request");
}

void LoopbackServer::Impl::attach(SoupServerMessage* msg, SoupWebsocketConnection* socket) {
  const auto label = query_param(msg, "label");
  if (!label || !acl::is_page_label(*label)) {
    soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "bad label");
    return;
  }
  soup_websocket_connection_set_max_incoming_payload_size(socket, kHardFrameCap);
  auto conn = std::make_shared<PageConnection>();
  conn->server = this;
  conn->label = *label;
  conn->socket.reset(SOUP_WEBSOCKET_CONNECTION(g_object_ref(socket)));
  if (GSocket* tcp = listener->socket_of(msg)) conn->tcp.reset(G_SOCKET(g_object_ref(tcp)));
  attaching = *label;
  conn->window = app->windows().create({.label = *label, .url = "index.html", .title = "Kelo"});
  attaching.clear();
  conn->channel = std::make_unique<PageChannel>(
      *app, *label, dispatch, [weak = std::weak_ptr<PageConnection>(conn)](std::string frame) {
        if (auto c = weak.lock()) c->send(std::move(frame));
      });
  conn->channel->set_hold([weak = std::weak_ptr<PageConnection>(conn)] {
    auto c = weak.lock();
    return c && c->waiting_answer_bytes > kHoldAnswerBytes;
  });
  // A large answer is built whole before any of it goes: none is begun while the page has not taken what
  // waits for it.
  conn->channel->set_answer_room([weak = std::weak_ptr<PageConnection>(conn)] {
    auto c = weak.lock();
    return c && c->open() && c->unread() <= kHoldAnswerBytes;
  });

  // One page per window: a newer page (a reload, a second tab) takes the window over.
  if (auto previous = by_label[*label].lock()) {
    previous->current = false;
    soup_websocket_connection_close(previous->socket.get(), SOUP_WEBSOCKET_CLOSE_NORMAL,
                                    "replaced by a newer page");
  }
  forget_page_listeners(*app, *label);
  by_label[*label] = conn;
  announced_ms.erase(*label);
  connections.insert(conn);
  conn->window->set_frame_sink(
      [weak = std::weak_ptr<PageConnection>(conn)](std::vector<OutboxFrame>& frames) {
        if (auto c = weak.lock()) c->send_frames(frames);
      });

  g_signal_connect(socket, "message",
                   G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
                     if (type != SOUP_WEBSOCKET_DATA_TEXT) return;  // binary frames carry nothing of ours
                     gsize size = 0;
                     const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                     auto* c = static_cast<PageConnection*>(data);
                     auto keep = c->shared_from_this();
                     c->on_text(std::string_view(text ? text : "", size));
                   }),
                   conn.get());
  g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                     auto* c = static_cast<PageConnection*>(data);
                     c->server->detach(c);
                   }),
                   conn.get());
}

void LoopbackServer::Impl::detach(PageConnection* conn) {
  std::shared_ptr<PageConnection> owned;
  for (const auto& c : connections)
    if (c.get() == conn) owned = c;
  if (!owned) return;
  g_signal_handlers_disconnect_by_data(conn->socket.get(), conn);
  if (conn->current) {
    conn->window->set_page_sink({});
    forget_page_listeners(*app, conn->label);
    by_label.erase(conn->label);
  }
  conn->channel->forget_calls();
  connections.erase(owned);
  // What libsoup still held for the page (all of it, for one that was let go) is freed with its connection;
  // the allocator keeps the pages it came from unless told.
  release_freed_memory_soon();
  // The socket's signal may still be on the stack: release the record once it has returned.
  run_on_ui([owned] {});
}

// Browser mode has no web views of its own: a window that the host opens (a board window, the desktop layer)
// gets its page as a browser tab, which the main page opens on this event.
// A window shown again while its page is gone (its tab was closed) asks for the page again.
void LoopbackServer::Impl::window_created(Window& window, const WindowOptions& options) {
  if (window.label() == "main" || window.label() == attaching) return;
  announce_page(window.label(), options.url);
  window.on_state_changed = [this, url = options.url](Window& shown, const WindowState& state) {
    if (state.visible && !by_label.contains(shown.label())) announce_page(shown.label(), url);
  };
}

// One request per page load: a request still waiting for its page is not repeated for a few seconds, so that
// the show and focus that follow an open do not load the tab twice.
void LoopbackServer::Impl::announce_page(const std::string& label, const std::string& url) {
  constexpr std::int64_t kWaitForPageMs = 5000;
  const std::int64_t now = core::now_ms();
  auto it = announced_ms.find(label);
  if (it != announced_ms.end() && now - it->second < kWaitForPageMs) return;
  announced_ms[label] = now;
  core::OrderedJson payload = core::OrderedJson::object();
  payload["label"] = label;
  payload["url"] = url;
  emit_to(*app, "main", kOpenPageEvent, payload);
}

void LoopbackServer::Impl::window_closed(const std::string& label) {
  auto it = by_label.find(label);
  if (it == by_label.end()) return;
  if (auto conn = it->second.lock()) {
    // After the close answer has left the outbox (queued before this), and with it whatever waits to go out.
    run_on_ui([conn] {
      conn->close_when_sent = true;
      conn->pump();
    });
  }
}

LoopbackServer::LoopbackServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LoopbackServer::~LoopbackServer() {
  if (!impl_) return;
  impl_->app->windows().on_removed = {};
  for (const auto& window : impl_->app->windows().all())
    window->on_state_changed = {};
  impl_->app->windows().on_created = {};
  for (const auto& conn : impl_->connections) {
    // A record still held elsewhere hands nothing on from now.
    conn->cut_off = true;
    g_signal_handlers_disconnect_by_data(conn->socket.get(), conn.get());
    conn->window->set_page_sink({});
  }
  impl_->connections.clear();
  impl_->listener.reset();
  if (impl_->server) {
    soup_server_disconnect(impl_->server.get());
    impl_->server.reset();
  }
}

int LoopbackServer::port() const {
  return impl_->port;
}

std::string LoopbackServer::main_page_url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/index.html?token=" + impl_->token;
}

std::expected<std::unique_ptr<LoopbackServer>, std::string> LoopbackServer::start(App& app, int port,
                                                                                  DispatchFn dispatch) {
  if (port < 0 || port > 65535) return std::unexpected("port out of range: " + std::to_string(port));
  auto impl = std::make_unique<Impl>();
  impl->app = &app;
  impl->dispatch = std::move(dispatch);
  impl->token = new_token();
  // Paths stay percent-encoded, so that an asset path is decoded exactly once, by us.
  impl->server.reset(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "raw-paths", TRUE, nullptr)));
  SoupServer* server = impl->server.get();
  soup_server_remove_websocket_extension(server, SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
  Impl* self = impl.get();

  auto listener = Listener::open(server, port);
  if (!listener) return std::unexpected(listener.error());
  impl->listener = std::move(*listener);
  impl->port = impl->listener->port();
  impl->cookie_name = "kelo_" + std::to_string(impl->port);

  g_signal_connect(
      server, "request-started", G_CALLBACK(+[](SoupServer*, SoupServerMessage* msg, gpointer data) {
        g_signal_connect(
            msg, "got-headers",
            G_CALLBACK(+[](SoupServerMessage* m, gpointer d) { static_cast<Impl*>(d)->guard(m); }), data);
      }),
      self);
  soup_server_add_handler(
      server, nullptr,
      +[](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
        static_cast<Impl*>(data)->serve(msg, path);
      },
      self, nullptr);
  soup_server_add_handler(
      server, "/ipc",
      +[](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
        static_cast<Impl*>(data)->check_upgrade(msg);
      },
      self, nullptr);
  soup_server_add_websocket_handler(
      server, "/ipc", nullptr, nullptr,
      +[](SoupServer*, SoupServerMessage* msg, const char*, SoupWebsocketConnection* socket, gpointer data) {
        static_cast<Impl*>(data)->attach(msg, socket);
      },
      self, nullptr);
  app.windows().on_removed = [self](const std::string& label) { self->window_closed(label); };
  app.windows().on_created = [self](Window& window, const WindowOptions& options) {
    self->window_created(window, options);
  };
  return std::unique_ptr<LoopbackServer>(new LoopbackServer(std::move(impl)));
}

}  // namespace kelo::fw::transport
