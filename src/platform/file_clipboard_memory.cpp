/*
 * Keeps the file list in the object itself: read calls done before it returns, with the last list
 * written to that instance, or a default-constructed one before any write.
 */
#include "platform/file_clipboard.hpp"

namespace kelo::platform {
namespace {

class MemoryFileClipboard final : public FileClipboard {
 public:
  std::expected<void, std::string> write(const std::vector<std::string>& paths, bool cut) override {
    contents_ = {paths, cut};
    return {};
  }
  void read(ReadDone done) override { done(contents_); }

 private:
  ClipboardFileList contents_;
};

}  // namespace

std::unique_ptr<FileClipboard> make_memory_file_clipboard() {
  return std::make_unique<MemoryFileClipboard>();
}

}  // namespace kelo::platform
