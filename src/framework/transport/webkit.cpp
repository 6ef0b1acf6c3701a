#include "framework/transport/webkit.hpp"

#include <unistd.h>

#include <gio/gunixinputstream.h>
#include <webkit2/webkit2.h>

#include "core/glib_ptr.hpp"
#include "core/glib_texts.hpp"
#include "core/json.hpp"
#include "framework/assets.hpp"
#include "framework/local_file.hpp"
#include "framework/rendering_policy.hpp"
#include "platform/paths.hpp"

namespace kelo::fw::transport {

namespace {

// The web view may show the message on its error page: it is worded as the program's other texts are.
void finish_error(WebKitURISchemeRequest* request, int code) {
  const core::GErrorPtr error(
      g_error_new_literal(G_IO_ERROR, code, core::glib_error_text(G_IO_ERROR, code).c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void respond(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
             const std::string& content_type,
             const std::vector<std::pair<std::string, std::string>>& headers) {
  const core::GObjectPtr<WebKitURISchemeResponse> owned(webkit_uri_scheme_response_new(stream, length));
  WebKitURISchemeResponse* response = owned.get();
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers)
    soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes h
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// kelo://app/<path>: the embedded front end, looked up by path alone.
void serve_app_page(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = find_page_file(path && *path ? path : "/index.html");
  if (!file) {
    finish_error(request, G_IO_ERROR_NOT_FOUND);
    return;
  }
  // The bytes live as long as the table's cache; the stream only borrows them.
  const core::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
      file->bytes->data(), static_cast<gssize>(file->bytes->size()), nullptr));
  respond(request, stream.get(), static_cast<gint64>(file->bytes->size()), 200, file->content_type, {});
}

// asset://localhost/<percent-encoded absolute path>: any local file the user can read, with a byte range for
// media that seeks. Served sandboxed, so that an .html or .svg file never runs in the app's origin.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* uri_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = asset_path_from_url_path(std::string("/asset") + (uri_path ? uri_path : ""));
  if (path.empty()) {
    finish_error(request, G_IO_ERROR_INVALID_ARGUMENT);
    return;
  }
  std::string range_header;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* r = soup_message_headers_get_one(h, "Range")) range_header = r;
  }
  auto file = open_local_file(path, range_header);
  if (!file) {
    finish_error(request, G_IO_ERROR_NOT_FOUND);
    return;
  }
  const std::uint64_t size = file->size;
  const RangeRequest range = file->range;
  std::vector<std::pair<std::string, std::string>> headers = {{"X-Content-Type-Options", "nosniff"},
                                                              {"Content-Security-Policy", "sandbox"},
                                                              {"Accept-Ranges", "bytes"}};
  if (range.kind == RangeKind::Unsatisfiable) {
    headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    const core::GObjectPtr<GInputStream> empty(g_memory_input_stream_new());
    respond(request, empty.get(), 0, 416, "text/plain", headers);
    return;
  }
  std::uint64_t first = 0, length = size;
  int status = 200;
  if (range.kind == RangeKind::Partial) {
    first = range.range.first;
    length = range.range.last - range.range.first + 1;
    status = 206;
    headers.emplace_back("Content-Range", "bytes " + std::to_string(range.range.first) + "-" +
                                              std::to_string(range.range.last) + "/" + std::to_string(size));
  }
  if (first > 0) ::lseek(file->fd.get(), static_cast<off_t>(first), SEEK_SET);
  const core::GObjectPtr<GInputStream> stream(g_unix_input_stream_new(file->fd.release(), TRUE));
  respond(request, stream.get(), static_cast<gint64>(length), status, std::string(content_type_for(path)),
          headers);
}

// Pages may only be ours: a link to anything else never replaces the app in its window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  const bool ours = uri && (g_str_has_prefix(uri, "kelo://app/") || g_str_has_prefix(uri, "about:blank"));
  if (ours && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* channel = static_cast<PageChannel*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;  // the bridge only ever posts frame texts
  const core::GCharPtr text(jsc_value_to_string(value));
  channel->on_text(text ? std::string_view(text.get()) : std::string_view());
}

}  // namespace

std::string app_page_uri(const std::string& url) {
  return "kelo://app/" + url;
}

WebKitWebContext* shared_web_context() {
  static WebKitWebContext* context = [] {
    const auto data = platform::data_dir() / "webview";
    const auto cache = (platform::thumbnail_cache_dir().parent_path()) / "webview";
    const core::GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(manager.get());
    webkit_web_context_register_uri_scheme(ctx, kAppScheme, serve_app_page, nullptr, nullptr);
    webkit_web_context_register_uri_scheme(ctx, kAssetScheme, serve_asset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
    return ctx;
  }();
  return context;
}

WebKitUserContentManager* new_page_bridge(const std::string& label, PageChannel* channel) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string script =
      "window.__KELO_NATIVE__ = { label: " + core::to_compact_json(core::Json(label)) +
      ", pending: [], post(text) { window.webkit.messageHandlers.kelo.postMessage(String(text)); } };";
  const core::CPtr<WebKitUserScript, webkit_user_script_unref> user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, user_script.get());
  g_signal_connect(manager, "script-message-received::kelo", G_CALLBACK(on_script_message), channel);
  webkit_user_content_manager_register_script_message_handler(manager, "kelo");
  return manager;
}

void deliver_to_page(WebKitWebView* view, std::string frame) {
  // The frame goes over as a string argument that the bridge reads with JSON.parse. Evaluated as a script, a
  // listing of 100,000 entries was compiled as a program: seconds, and a web process twice the size. The body
  // is a fixed text, so a frame adds nothing to compile.
  static constexpr std::string_view kBody =
      "const n = window.__KELO_NATIVE__; if (n) { if (n.receive) n.receive(f); else n.pending.push(f); }";
  auto* owned = new std::string(std::move(frame));
  // The text is handed over without a copy and without a second UTF-8 check: the host writes every frame as
  // valid UTF-8, and a string variant's bytes end in the NUL that std::string keeps.
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->c_str(), owned->size() + 1, [](gpointer text) { delete static_cast<std::string*>(text); },
      owned);
  GVariant* text = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
  g_bytes_unref(bytes);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "f", text);
  const core::GVariantPtr arguments(g_variant_ref_sink(g_variant_builder_end(&builder)));
  // Calls and evaluations reach the page in the order they were made, so frames keep their order.
  webkit_web_view_call_async_javascript_function(view, kBody.data(), static_cast<gssize>(kBody.size()),
                                                 arguments.get(), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

void apply_rendering_policy(WebKitWebView* view, bool transparent) {
  if (rendering_policy() != Rendering::Software) return;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // An animated scroll repaints the whole list on every one of its frames; painted by the processor, the
  // frames of a jump to the end or of one wheel step cost more than the jump itself.
  webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
  // Painted without compositing, a see-through page keeps stale pixels where it is transparent (the desktop
  // layer showed old parts of its tiles over the icons), so a transparent view keeps the compositing.
  if (!transparent)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void connect_navigation_guard(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace kelo::fw::transport
