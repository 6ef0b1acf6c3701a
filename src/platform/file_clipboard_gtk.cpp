/*
 * Shares file lists with other programs through the GTK clipboard. Writing builds one Offer with
 * every format prepared and hands it to GTK, which calls provide for each request and forget when
 * the contents are replaced. Reading is a chain of asynchronous requests: the target list first,
 * then the best file format, then perhaps the separate KDE cut marker. A ReadRequest shared by
 * that chain and a timer carries the partial result and lets just one of them answer. Everything
 * here belongs on the UI thread.
 */
#include <gtk/gtk.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "core/errors.hpp"
#include "core/glib_ptr.hpp"
#include "core/ui_thread.hpp"
#include "platform/file_clipboard.hpp"

namespace kelo::platform {
namespace {

constexpr const char* kGnomeFiles = "x-special/gnome-copied-files";
constexpr const char* kUriList = "text/uri-list";
constexpr const char* kKdeCut = "application/x-kde-cutselection";
// An owner that has not sent its data by then is treated as a clipboard we cannot open.
constexpr guint kReadTimeoutMs = 550;

enum TargetInfo : guint { kInfoGnome = 1, kInfoUris = 2, kInfoText = 3 };

std::string uri_of(const std::string& path) {
  core::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) {
    // A relative path: GIO makes it absolute against the working folder.
    const core::GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    uri.reset(g_file_get_uri(file.get()));
  }
  return uri ? std::string(uri.get()) : std::string();
}

std::optional<std::string> path_of(const std::string& uri) {
  core::GCharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path) {
    // Other schemes have a local path only when a GIO mount backs them.
    const core::GObjectPtr<GFile> file(g_file_new_for_uri(uri.c_str()));
    path.reset(g_file_get_path(file.get()));
  }
  if (!path) return std::nullopt;
  return std::string(path.get());
}

// Accepts LF and CRLF endings: "a\r\nb\n" gives "a" and "b", with no empty entry for the final
// newline. Blank lines in between are kept as empty strings.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The result can be shorter than the input: blank lines, "#" comment lines of a URI list and URIs
// without a local path are dropped.
std::vector<std::string> paths_of(const std::vector<std::string>& uris) {
  std::vector<std::string> out;
  for (const auto& uri : uris) {
    if (uri.empty() || uri.front() == '#') continue;
    if (auto path = path_of(uri)) out.push_back(std::move(*path));
  }
  return out;
}

// The view borrows GTK's buffer, so it must not outlive the callback that received data. A
// negative length is how GTK reports a failed retrieval, and it reads as empty here.
std::string_view bytes_of(GtkSelectionData* data) {
  const gint length = gtk_selection_data_get_length(data);
  const guchar* bytes = gtk_selection_data_get_data(data);
  if (length <= 0 || !bytes) return {};
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
}

// What this process offers while it owns the clipboard.
struct Offer {
  std::string gnome;  // "copy" or "cut", then one URI a line
  std::string uris;   // RFC 2483: CRLF after each URI
  std::string text;   // the paths, one a line, for pasting into text
};

// Runs whenever a program asks for the contents, possibly long after write has returned, so it
// reads only from the Offer. info is the number registered beside the requested target.
void provide(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
  const auto* offer = static_cast<const Offer*>(user);
  auto put = [&](const std::string& bytes) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
  };
  switch (info) {
    case kInfoGnome:
      put(offer->gnome);
      break;
    case kInfoUris:
      put(offer->uris);
      break;
    case kInfoText:
      gtk_selection_data_set_text(data, offer->text.c_str(), static_cast<gint>(offer->text.size()));
      break;
    default:
      break;
  }
}

void forget(GtkClipboard*, gpointer user) {
  delete static_cast<Offer*>(user);
}

// One read, from the list of targets to the answer. Every pending callback and the timer hold a reference;
// the first of them to finish answers, the others find it finished.
struct ReadRequest {
  FileClipboard::ReadDone done;
  bool finished = false;
  // Remembered from the target list, because the later URI reply doesn't say what else was
  // offered.
  bool kde_cut_offered = false;
  ClipboardFileList result;

  void finish(std::expected<ClipboardFileList, std::string> answer) {
    if (finished) return;
    // Set before calling done, so that nothing done triggers can make this request answer twice.
    finished = true;
    done(std::move(answer));
  }
};
using RequestRef = std::shared_ptr<ReadRequest>;

// GTK and GLib callbacks carry a bare pointer, so each gets its own heap-allocated reference.
// Every hold must be matched by exactly one release or drop_request, or the request leaks or is
// freed twice.
gpointer hold(const RequestRef& request) {
  return new RequestRef(request);
}
RequestRef release(gpointer user) {
  std::unique_ptr<RequestRef> held(static_cast<RequestRef*>(user));
  return *held;
}

// Last step of the KDE path; the paths are already in result. Missing data, or data not starting
// with '1', means a copy. After a timeout, finish ignores this reply.
void kde_cut_received(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  auto request = release(user);
  const auto bytes = bytes_of(data);
  request->result.cut = !bytes.empty() && bytes.front() == '1';
  request->finish(request->result);
}

void uris_received(GtkClipboard* clipboard, GtkSelectionData* data, gpointer user) {
  auto request = release(user);
  if (request->finished) return;
  request->result.paths = paths_of(lines_of(bytes_of(data)));
  // Without usable paths the cut marker would change nothing, so the second round trip is skipped.
  if (request->kde_cut_offered && !request->result.paths.empty()) {
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string(kKdeCut), kde_cut_received,
                                   hold(request));
    return;
  }
  request->finish(request->result);
}

void gnome_files_received(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  auto request = release(user);
  auto lines = lines_of(bytes_of(data));
  ClipboardFileList list;
  if (!lines.empty()) {
    list.cut = lines.front() == "cut";
    lines.erase(lines.begin());
    list.paths = paths_of(lines);
  }
  request->finish(std::move(list));
}

void targets_received(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer user) {
  auto request = release(user);
  if (request->finished) return;
  auto offered = [&](const char* name) {
    const GdkAtom wanted = gdk_atom_intern_static_string(name);
    for (gint i = 0; atoms && i < count; ++i)
      if (atoms[i] == wanted) return true;
    return false;
  };
  // The GNOME format is preferred because one reply carries both the operation and the files; a
  // plain URI list needs a second request to learn about a cut.
  if (offered(kGnomeFiles)) {
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string(kGnomeFiles),
                                   gnome_files_received, hold(request));
  } else if (offered(kUriList)) {
    request->kde_cut_offered = offered(kKdeCut);
    gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string(kUriList), uris_received,
                                   hold(request));
  } else {
    request->finish(ClipboardFileList{});  // empty, or text only
  }
}

// Borrows the reference instead of releasing it: GLib calls drop_request when the source is
// removed, so freeing it here too would be a double delete.
gboolean read_timed_out(gpointer user) {
  auto request = *static_cast<RequestRef*>(user);
  request->finish(std::unexpected(std::string("无法打开系统剪贴板：") + core::os_error_message(ETIMEDOUT)));
  return G_SOURCE_REMOVE;
}

void drop_request(gpointer user) {
  delete static_cast<RequestRef*>(user);
}

class GtkFileClipboard final : public FileClipboard {
 public:
  GtkFileClipboard()
      : clipboard_(gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD)) {}

  std::expected<void, std::string> write(const std::vector<std::string>& paths, bool cut) override {
    KELO_ASSERT_UI_THREAD();
    auto offer = std::make_unique<Offer>();
    offer->gnome = cut ? "cut" : "copy";
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string uri = uri_of(paths[i]);
      offer->gnome += "\n" + uri;
      offer->uris += uri + "\r\n";
      offer->text += (i ? "\n" : "") + paths[i];
    }
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>(kGnomeFiles), 0, kInfoGnome},
        {const_cast<gchar*>(kUriList), 0, kInfoUris},
        {const_cast<gchar*>("UTF8_STRING"), 0, kInfoText},
    };
    // On failure GTK doesn't call forget, so the unique_ptr still owns the offer and frees it on
    // return.
    if (!gtk_clipboard_set_with_data(clipboard_, targets, G_N_ELEMENTS(targets), provide, forget,
                                     offer.get()))
      return std::unexpected(std::string("写入剪贴板失败："));
    offer.release();  // the clipboard frees it through forget()
    // A clipboard manager keeps the files on the clipboard after this process ends.
    gtk_clipboard_set_can_store(clipboard_, nullptr, 0);
    return {};
  }

  void read(ReadDone done) override {
    KELO_ASSERT_UI_THREAD();
    auto request = std::make_shared<ReadRequest>();
    request->done = std::move(done);
    // The timer isn't cancelled when an answer arrives. It fires later, finds the request finished
    // and drops its reference, so the request can stay in memory until the timeout has passed.
    g_timeout_add_full(G_PRIORITY_DEFAULT, kReadTimeoutMs, read_timed_out, hold(request), drop_request);
    gtk_clipboard_request_targets(clipboard_, targets_received, hold(request));
  }

 private:
  // Owned by GTK, one per display and selection, so it is never unreferenced here.
  GtkClipboard* clipboard_;
};

}  // namespace

std::unique_ptr<FileClipboard> make_gtk_file_clipboard() {
  return std::make_unique<GtkFileClipboard>();
}

std::unique_ptr<FileClipboard> make_file_clipboard() {
  KELO_ASSERT_UI_THREAD();
  // GtkFileClipboard's constructor passes the default display straight to GTK, so it must exist
  // before one is made.
  if (gdk_display_get_default()) return make_gtk_file_clipboard();
  return make_memory_file_clipboard();
}

}  // namespace kelo::platform
