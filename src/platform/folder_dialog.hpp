#pragma once
// The desktop's own folder chooser, modal to a native window.
#include <expected>
#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace kelo::platform {

struct FolderDialogFailure {
  enum class Kind {
    Failed,  // no display is open in this process, the user cancelled, or nothing was chosen
    NoPath,  // the chosen location has no local path (detail: its URI)
  };
  Kind kind;
  std::string detail;
};

// The chosen folder's path, as the system's bytes.
using FolderDialogResult = std::expected<std::string, FolderDialogFailure>;

// On the UI thread: shows the chooser with the title, modal to parent (nullptr: to no window), and returns at
// once; done is called once, on the UI thread, when the user has chosen or cancelled. Without a display done
// is called before this returns.
void show_folder_dialog(GtkWindow* parent, const std::string& title,
                        std::function<void(FolderDialogResult)> done);

}  // namespace kelo::platform
