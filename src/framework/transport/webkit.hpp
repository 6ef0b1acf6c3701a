#pragma once
// The native host's page transport: one WebKit context for every window, the "kelo" scheme that serves the
// embedded pages, the "asset" scheme that serves local files, and the bridge between a page and the host
// (script messages up, frame texts handed to a function of the bridge down).
#include <string>

#include "framework/page_channel.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace kelo::fw {
class App;
}

namespace kelo::fw::transport {

inline constexpr const char* kAppScheme = "kelo";
inline constexpr const char* kAssetScheme = "asset";

// The page URL of a window: "kelo://app/" + url ("index.html?host=desktop").
std::string app_page_uri(const std::string& url);

// The process's one context, with website data (local storage) kept in the data folder.
WebKitWebContext* shared_web_context();

// A content manager whose page gets window.__KELO_NATIVE__ for label before any script runs, and whose script
// messages reach channel.
WebKitUserContentManager* new_page_bridge(const std::string& label, PageChannel* channel);

// Hands one frame to the page as its text, which the bridge parses (queued in the bridge until the page's
// module takes it).
void deliver_to_page(WebKitWebView* view, std::string frame);

// Where WebKit's compositing would run in software (framework/rendering_policy): no animated scrolling, and
// an opaque view paints without compositing.
void apply_rendering_policy(WebKitWebView* view, bool transparent);

// Keeps the view on our own pages: navigation anywhere else is refused.
void connect_navigation_guard(WebKitWebView* view);

}  // namespace kelo::fw::transport
