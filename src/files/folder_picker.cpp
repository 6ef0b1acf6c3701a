/*
 * Bridges a blocking folder choice to the dialog on the UI thread. pick_folder runs a closure
 * there, which finds the parent window through the registered lookup and opens the dialog. The
 * dialog's callback fulfils a promise, and the calling thread waits on its future before the
 * result becomes a path or an error text.
 */
#include "files/folder_picker.hpp"

#include <cerrno>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>

#include "core/errors.hpp"
#include "core/test_hooks.hpp"
#include "core/utf8.hpp"
#include "framework/runtime.hpp"
#include "platform/folder_dialog.hpp"

namespace kelo::files {

namespace {

std::mutex lookup_mutex;
FolderPickerParentLookup parent_lookup;

GtkWindow* parent_of_window(const std::string& label) {
  FolderPickerParentLookup lookup;
  {
    // The lookup is copied under the lock and called after its release, so a lookup that itself
    // calls the setter cannot deadlock on this non-recursive mutex.
    std::lock_guard lock(lookup_mutex);
    lookup = parent_lookup;
  }
  return lookup ? static_cast<GtkWindow*>(lookup(label)) : nullptr;
}

// Tests choose a folder (or cancel, with an empty value) without a display.
const char* test_folder_answer() {
  if (!core::test_hooks_enabled()) return nullptr;
  return std::getenv("KELO_TEST_PICK_FOLDER");
}

std::expected<std::string, std::string> answer_of(platform::FolderDialogResult result) {
  using Kind = platform::FolderDialogFailure::Kind;
  if (!result) {
    if (result.error().kind == Kind::NoPath)
      return std::unexpected("所选文件夹没有文件系统路径：" + core::to_valid_utf8(result.error().detail));
    return std::unexpected("文件夹选择器失败：" + result.error().detail);
  }
  return *result;
}

}  // namespace

void set_folder_picker_parent_lookup(FolderPickerParentLookup lookup) {
  std::lock_guard lock(lookup_mutex);
  parent_lookup = std::move(lookup);
}

std::expected<std::string, std::string> pick_folder(const std::string& label, const std::string& title) {
  // Shared because the dialog's callback holds its own reference: the promise must outlive the UI
  // closure, which may return before the user has chosen.
  auto chosen = std::make_shared<std::promise<platform::FolderDialogResult>>();
  auto answer = chosen->get_future();
  const char* test_answer = test_folder_answer();
  fw::run_on_ui_and_wait([&] {
    GtkWindow* parent = parent_of_window(label);
    if (test_answer) {
      if (*test_answer)
        chosen->set_value(std::string(test_answer));
      else
        chosen->set_value(std::unexpected(platform::FolderDialogFailure{
            platform::FolderDialogFailure::Kind::Failed, core::os_error_text(ECANCELED)}));
      return;
    }
    platform::show_folder_dialog(
        parent, title, [chosen](platform::FolderDialogResult r) { chosen->set_value(std::move(r)); });
  });
  return answer_of(answer.get());
}

}  // namespace kelo::files
