#pragma once
// The clipboard as other file managers use it for files: a list of paths and whether they were cut or copied.
// The desktop's clipboard when GTK has a display open, else one kept in this process (browser mode).
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelo::platform {

struct ClipboardFileList {
  std::vector<std::string> paths;
  bool cut = false;
};

class FileClipboard {
 public:
  using ReadDone = std::function<void(std::expected<ClipboardFileList, std::string>)>;

  virtual ~FileClipboard() = default;

  // Replaces the clipboard's contents; the error text names what failed.
  virtual std::expected<void, std::string> write(const std::vector<std::string>& paths, bool cut) = 0;
  // Calls done exactly once on the UI thread, possibly before returning: the desktop's clipboard answers
  // only when the owning program has sent its data.
  virtual void read(ReadDone done) = 0;
};

std::unique_ptr<FileClipboard> make_memory_file_clipboard();
// Needs GTK initialised on a display.
std::unique_ptr<FileClipboard> make_gtk_file_clipboard();
// GTK's when GTK has a default display, else the in-process one. Call on the UI thread.
std::unique_ptr<FileClipboard> make_file_clipboard();

}  // namespace kelo::platform
