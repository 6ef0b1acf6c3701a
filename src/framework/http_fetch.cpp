/*
 * Fetches a URL over HTTPS, either into memory with a size limit or straight into a file
 * descriptor the caller has open. Both ways start at open_transfer, which checks the URL, loads
 * the HTTP library if needed and sets the common options; the caller then adds a write callback
 * with its sink and blocks until curl is done. The sinks record why they stopped a transfer,
 * because curl itself only reports a failed write. Errors come back as text ready to show, in the
 * expected's error.
 */
#include "framework/http_fetch.hpp"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <dlfcn.h>

#include "core/errors.hpp"
#include "core/loaded_library.hpp"

namespace kelo::fw {

namespace {

// An upper bound only: open_transfer lowers it to the request's deadline when that is shorter.
constexpr std::chrono::milliseconds kConnectTimeout{20000};
// A transfer slower than this many bytes a second for the window below is given up as stalled.
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 60;

// The HTTP library is loaded on first use rather than linked: it and the libraries it pulls in would be
// loaded and bound before main on every start, for the rare update check.
struct CurlCalls {
  // decltype does not evaluate its operand, so these take the exact signatures from curl's header
  // without creating a link-time reference to the functions.
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_free) free;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
};

// The handle is never closed, since the bound pointers are used for the rest of the process. A
// single missing function makes the whole load fail, so a non-null result has every pointer set.
const CurlCalls* load_curl() {
  // The file name of the library's one ABI (version 4 since 2007).
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  // Static because callers keep the returned pointer.
  static CurlCalls calls{};
  const bool bound = core::bind_function(library, "curl_global_init", calls.global_init) &&
                     core::bind_function(library, "curl_easy_init", calls.easy_init) &&
                     core::bind_function(library, "curl_easy_setopt", calls.easy_setopt) &&
                     core::bind_function(library, "curl_easy_getinfo", calls.easy_getinfo) &&
                     core::bind_function(library, "curl_easy_perform", calls.easy_perform) &&
                     core::bind_function(library, "curl_easy_strerror", calls.easy_strerror) &&
                     core::bind_function(library, "curl_easy_cleanup", calls.easy_cleanup) &&
                     core::bind_function(library, "curl_free", calls.free) &&
                     core::bind_function(library, "curl_url", calls.url) &&
                     core::bind_function(library, "curl_url_set", calls.url_set) &&
                     core::bind_function(library, "curl_url_get", calls.url_get) &&
                     core::bind_function(library, "curl_url_cleanup", calls.url_cleanup);
  // The global start has to come before any other curl call, and it must not run twice at once;
  // the call_once in curl_calls sees to both.
  if (!bound || calls.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &calls;
}

// Loads and starts the library once; null when it cannot be loaded.
const CurlCalls* curl_calls() {
  // A failed load also counts as done: the null stays for the life of the process and the load is
  // not tried again.
  static std::once_flag once;
  static const CurlCalls* calls = nullptr;
  std::call_once(once, [] { calls = load_curl(); });
  return calls;
}

constexpr const char* kNoHttpClient = "the HTTP client could not be started";

// Only ever made once the library is loaded.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_calls()->easy_cleanup(c); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_calls()->url_cleanup(u); }
};
struct CurlStringDeleter {
  // Text that curl allocated has to go back through curl's own free, not through delete.
  void operator()(char* s) const { curl_calls()->free(s); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using CurlText = std::unique_ptr<char, CurlStringDeleter>;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct Transfer {
  CurlPtr curl;
  // On the heap: curl keeps the address while the Transfer itself moves.
  std::unique_ptr<char[]> error = std::make_unique<char[]>(CURL_ERROR_SIZE);
};

// The returned handle has no write callback yet; the caller must set one before performing, or
// curl writes the body to standard output. The URL check comes first, so a refused URL never gets
// a handle.
std::expected<Transfer, std::string> open_transfer(const std::string& url, std::chrono::milliseconds deadline,
                                                   const FetchPolicy& policy) {
  if (auto ok = check_fetch_url(url, policy); !ok) return std::unexpected(ok.error());
  const CurlCalls* lib = curl_calls();
  if (!lib) return std::unexpected(std::string(kNoHttpClient));
  Transfer t;
  t.curl.reset(lib->easy_init());
  if (!t.curl) return std::unexpected(std::string(kNoHttpClient));
  CURL* c = t.curl.get();
  lib->easy_setopt(c, CURLOPT_URL, url.c_str());
  lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, policy.allow_loopback_http ? "http,https" : "https");
  // Narrower than the line above: the loopback exception covers the first request only, and a
  // redirect to plain http is not followed even with that policy.
  lib->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  lib->easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  lib->easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  lib->easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // An HTTP status such as 404 becomes a curl error, so an error page is not taken for the
  // requested content or saved as the download.
  lib->easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  // Without this curl may use signals for its timeouts, which do not mix with a program that runs
  // several threads.
  lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The stall rule below only catches a transfer that stops; one that trickles a byte now and then passes it,
  // so the whole request has a deadline of its own.
  const long deadline_ms = static_cast<long>(std::max<std::int64_t>(deadline.count(), 1));
  lib->easy_setopt(c, CURLOPT_TIMEOUT_MS, deadline_ms);
  // A deadline of 5000 ms gives 5000 ms to connect, while one of 60000 ms gives 20000 ms.
  lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   std::min(deadline_ms, static_cast<long>(kConnectTimeout.count())));
  lib->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
  lib->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  lib->easy_setopt(c, CURLOPT_USERAGENT, "Kelo/" KELO_VERSION);
  lib->easy_setopt(c, CURLOPT_ERRORBUFFER, t.error.get());
  return t;
}

// Whole seconds read as "30 s"; 1500 ms stays "1500 ms" rather than being rounded.
std::string seconds_text(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// With a deadline of 60000 ms, a connect that times out after 20000 ms keeps curl's own reason,
// while a timeout at 59960 ms counts as the deadline, since 59960 + 50 reaches it.
std::string failure_text(const std::string& url, CURLcode code, const char* detail,
                         std::chrono::milliseconds deadline, std::chrono::steady_clock::duration took) {
  // curl says "timed out" for the deadline, for a stall and for a slow connect; only the first comes as late
  // as the deadline (curl's own clock may stop it a little before ours says it is due).
  if (code == CURLE_OPERATION_TIMEDOUT && took + std::chrono::milliseconds(50) >= deadline)
    return "request to " + url + " failed: no complete answer within " + seconds_text(deadline);
  // The error buffer stays empty when curl has no details, and the general text for the code is
  // used then.
  const std::string reason = detail && *detail ? detail : curl_calls()->easy_strerror(code);
  return "request to " + url + " failed: " + reason;
}

struct TextSink {
  std::string body;
  std::size_t limit = 0;
  bool too_large = false;
};

// Returning fewer bytes than were offered makes curl abort the transfer. With a limit of 10 and 8
// bytes held, a chunk of 2 still fits, but one of 3 is refused whole and sets too_large.
std::size_t write_text(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  const std::size_t n = size * count;
  if (sink->body.size() + n > sink->limit) {
    sink->too_large = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

// Borrows the curl handle, the descriptor and the hooks; it closes and frees none of them, so all
// three must outlive the transfer.
struct FileSink {
  CURL* curl = nullptr;
  int fd = -1;
  std::uint64_t limit = 0;
  std::uint64_t written = 0;
  bool started = false;
  bool too_large = false;
  int write_errno = 0;
  const DownloadHooks* hooks = nullptr;

  // Runs its hook once, on the first chunk or after an empty transfer. It waits until then because
  // the content length is known only when the headers have arrived; a negative length means the
  // server gave none, and the hook gets nullopt.
  void start() {
    if (started) return;
    started = true;
    curl_off_t length = -1;
    curl_calls()->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (hooks->started)
      hooks->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                 : std::nullopt);
  }
};

std::size_t write_file(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const std::size_t n = size * count;
  sink->start();
  // Tested before writing, so the descriptor never receives more than limit bytes. Chunks saved
  // earlier stay in the file.
  if (sink->written + n > sink->limit) {
    sink->too_large = true;
    return 0;
  }
  std::size_t done = 0;
  // A write may take only part of the data: if 10000 of 16384 bytes go out, the next round sends
  // the remaining 6384. An interrupted call is simply repeated.
  while (done < n) {
    const ssize_t w = ::write(sink->fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Saved at once, since later calls may overwrite errno before download_to_fd builds its
      // message.
      sink->write_errno = errno;
      return 0;
    }
    done += static_cast<std::size_t>(w);
  }
  sink->written += n;
  // Reports the size of this chunk, not the running total, and only once all of it is written.
  if (sink->hooks->chunk) sink->hooks->chunk(n);
  return n;
}

}  // namespace

// Uses curl's own URL parser, so the check and the transfer read the address alike. It therefore
// needs the library and fails when that cannot be loaded, even for a good URL.
std::expected<void, std::string> check_fetch_url(std::string_view url, const FetchPolicy& policy) {
  const CurlCalls* lib = curl_calls();
  if (!lib) return std::unexpected(std::string(kNoHttpClient));
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(lib->url());
  const std::string text(url);
  if (!parsed || lib->url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return std::unexpected("not a valid URL: " + text);
  // Start as null so that a part the URL lacks leaves its owner empty and fails the tests below.
  char* scheme_raw = nullptr;
  char* host_raw = nullptr;
  lib->url_get(parsed.get(), CURLUPART_SCHEME, &scheme_raw, 0);
  CurlText scheme(scheme_raw);
  lib->url_get(parsed.get(), CURLUPART_HOST, &host_raw, 0);
  CurlText host(host_raw);
  const std::string s = scheme ? lower(scheme.get()) : "";
  if (s == "https" && host && *host.get()) return {};
  // Compares the whole host with the literal address, so "localhost" and "127.0.0.1.example.com"
  // are both refused.
  if (s == "http" && policy.allow_loopback_http && host && std::string_view(host.get()) == "127.0.0.1")
    return {};
  return std::unexpected("only HTTPS URLs may be fetched: " + text);
}

std::expected<FetchedText, std::string> fetch_text(const std::string& url, std::size_t limit,
                                                   std::chrono::milliseconds deadline,
                                                   const FetchPolicy& policy) {
  auto t = open_transfer(url, deadline, policy);
  if (!t) return std::unexpected(t.error());
  TextSink sink;
  sink.limit = limit;
  const CurlCalls* lib = curl_calls();
  CURL* c = t->curl.get();
  lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, write_text);
  lib->easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const auto began = std::chrono::steady_clock::now();
  const CURLcode code = lib->easy_perform(c);
  const auto took = std::chrono::steady_clock::now() - began;
  // Tested before the code: a refused chunk also ends in a curl error, whose text would hide the
  // real reason.
  if (sink.too_large) return std::unexpected("the answer of " + url + " is larger than allowed");
  if (code != CURLE_OK) return std::unexpected(failure_text(url, code, t->error.get(), deadline, took));
  FetchedText out;
  lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  out.body = std::move(sink.body);
  return out;
}

// Blocks until the transfer ends. The descriptor remains the caller's and is neither closed nor
// truncated, so after a failure the caller has to deal with a partly written file.
std::expected<void, std::string> download_to_fd(const std::string& url, int fd, std::uint64_t limit,
                                                std::chrono::milliseconds deadline, const FetchPolicy& policy,
                                                const DownloadHooks& hooks) {
  auto t = open_transfer(url, deadline, policy);
  if (!t) return std::unexpected(t.error());
  const CurlCalls* lib = curl_calls();
  CURL* c = t->curl.get();
  FileSink sink;
  sink.curl = c;
  sink.fd = fd;
  sink.limit = limit;
  sink.hooks = &hooks;
  lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, write_file);
  lib->easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const auto began = std::chrono::steady_clock::now();
  const CURLcode code = lib->easy_perform(c);
  const auto took = std::chrono::steady_clock::now() - began;
  if (sink.too_large) return std::unexpected("the download of " + url + " is larger than allowed");
  // Also ahead of the code, so that a full disk is reported by its system error and not as a
  // generic curl write failure.
  if (sink.write_errno)
    return std::unexpected("the download could not be saved: " + core::os_error_text(sink.write_errno));
  if (code != CURLE_OK) return std::unexpected(failure_text(url, code, t->error.get(), deadline, took));
  // An empty body never reaches the write callback.
  sink.start();
  return {};
}

}  // namespace kelo::fw
