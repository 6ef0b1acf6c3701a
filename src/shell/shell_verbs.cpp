/*
 * Builds the verb groups offered for chosen items or a folder's background, and carries out a verb
 * picked from them. The verb strings tie the two halves together: run_item_verb and
 * run_background_verb compare against the texts the builders put in ShellVerb::verb, so a renamed
 * verb must change on both sides. Most branches call done before returning, while paste and
 * properties move it into a callback handed to the clipboard or the file manager.
 */
#include "shell/shell_verbs.hpp"

#include <utility>

#include "files/create_rename.hpp"
#include "files/dir_sizes.hpp"
#include "files/launch.hpp"
#include "files/shell_items.hpp"
#include "files/transfer_queue.hpp"
#include "platform/default_apps.hpp"
#include "platform/file_manager_dbus.hpp"
#include "platform/open_with_apps.hpp"
#include "platform/settings_pages.hpp"
#include "shell/clipboard.hpp"

namespace kelo::shell {
namespace {

// item_verbs puts this before the application's id and run_item_verb cuts it off again, so
// "openwith:viewer" launches the application with id "viewer".
constexpr std::string_view kOpenWith = "openwith:";
constexpr const char* kNewFolderName = "新建文件夹";
constexpr const char* kNewTextDocumentName = "新建文本文档.txt";

std::vector<std::string> paths_of(const std::vector<MenuTarget>& targets) {
  std::vector<std::string> paths;
  for (const auto& target : targets)
    paths.push_back(target.path);
  return paths;
}

void show_properties_of(std::vector<std::string> uris, VerbDone done) {
  platform::show_item_properties(uris,
                                 [done = std::move(done)](const auto& shown) { done(shown.has_value()); });
}

// app is captured as a pointer and used in the callback, so it must outlive the clipboard read. A
// failed read, an empty list or a missing queue gives false; true means only that the transfer was
// handed to the queue, not that it has finished.
void paste_into(fw::App& app, const std::string& folder, VerbDone done) {
  fw::App* app_ptr = &app;
  file_clipboard(app).read([app_ptr, folder, done = std::move(done)](auto files) {
    auto* queue = app_ptr->try_state<files::TransferQueue>();
    if (!files || files->paths.empty() || !queue) return done(false);
    files::enqueue_transfer(*app_ptr, *queue, files->paths, folder, files->cut ? "move" : "copy", "rename");
    done(true);
  });
}

}  // namespace

// One target without a URI takes properties away from the whole selection, leaving that group
// empty. One virtual target limits a mixed selection to open and properties.
std::vector<std::vector<ShellVerb>> item_verbs(const std::vector<MenuTarget>& targets, bool can_paste) {
  bool any_virtual = false;
  bool all_shown = true;
  for (const auto& target : targets) {
    any_virtual = any_virtual || target.is_virtual;
    all_shown = all_shown && !target.uri.empty();
  }
  std::vector<ShellVerb> properties;
  if (all_shown) properties.push_back({"properties", "属性(&R)"});
  if (any_virtual) return {{{"open", "打开(&O)"}}, properties};

  std::vector<ShellVerb> open = {{"open", "打开(&O)"}};
  for (const auto& app : platform::recommended_apps(paths_of(targets)))
    open.push_back({std::string(kOpenWith) + app.id, "用“" + app.name + "”打开"});
  std::vector<ShellVerb> clipboard = {{"cut", "剪切(&T)"}, {"copy", "复制(&C)"}};
  // Only a lone folder gives paste a clear destination; without clipboard files the entry stays
  // visible but disabled.
  if (targets.size() == 1 && targets.front().is_dir)
    clipboard.push_back({.verb = "paste", .label = "粘贴(&P)", .disabled = !can_paste});
  return {open, clipboard, {{"delete", "删除(&D)"}, {"rename", "重命名(&M)"}}, properties};
}

std::vector<std::vector<ShellVerb>> background_verbs(bool desktop, bool can_paste) {
  std::vector<std::vector<ShellVerb>> groups = {
      {{.verb = "paste", .label = "粘贴(&P)", .disabled = !can_paste}},
      {{.verb = "new",
        .label = "新建(&W)",
        .submenu = {{"new:folder", "文件夹(&F)"}, {"new:file", "文本文档"}}}},
  };
  if (desktop)
    groups.push_back({{"settings:display", "显示设置(&D)"}, {"settings:personalization", "个性化(&I)"}});
  groups.push_back({{"properties", "属性(&R)"}});
  return groups;
}

void run_item_verb(fw::App& app, const std::string& verb, const std::vector<MenuTarget>& targets,
                   VerbDone done) {
  const auto paths = paths_of(targets);
  if (verb == "open") {
    bool started = false;
    // A failure does not stop the loop: with three targets of which one fails, the other two still
    // open and done gets true. Only when none opens is it false.
    for (const auto& target : targets) {
      const bool ok = target.is_virtual ? files::open_shell_item(target.path).has_value()
                                        : files::open_path(target.path).has_value();
      started = started || ok;
    }
    return done(started);
  }
  if (verb.starts_with(kOpenWith))
    return done(platform::launch_app_with(verb.substr(kOpenWith.size()), paths).has_value());
  if (verb == "cut" || verb == "copy")
    return done(file_clipboard(app).write(paths, verb == "cut").has_value());
  // With several targets this does not match and the verb ends at the final done(false).
  if (verb == "paste" && targets.size() == 1) return paste_into(app, targets.front().path, std::move(done));
  if (verb == "properties") {
    std::vector<std::string> uris;
    for (const auto& target : targets)
      uris.push_back(target.uri);
    return show_properties_of(std::move(uris), std::move(done));
  }
  // Unknown verbs end here, as do "delete" and "rename": the menu model can turn those two entries
  // into the program's own items, which are not run as shell verbs.
  done(false);
}

void run_background_verb(fw::App& app, const std::string& verb, const std::string& folder, VerbDone done) {
  if (verb == "paste") return paste_into(app, folder, std::move(done));
  if (verb == "new:folder" || verb == "new:file") {
    const bool is_folder = verb == "new:folder";
    const std::string wanted = folder + "/" + (is_folder ? kNewFolderName : kNewTextDocumentName);
    // Must be a named local: it then lives until the creation and done have both run, whereas an
    // unnamed temporary would be gone before the folder or file is made.
    const files::DirSizeWrite writing(app, {}, {wanted});
    return done((is_folder ? files::new_folder(wanted) : files::new_file(wanted)).has_value());
  }
  if (verb == "settings:display")
    return done(platform::open_settings_page(platform::SettingsPage::Display).has_value());
  if (verb == "settings:personalization")
    return done(platform::open_settings_page(platform::SettingsPage::Personalization).has_value());
  if (verb == "properties") return show_properties_of({platform::file_uri(folder)}, std::move(done));
  done(false);
}

}  // namespace kelo::shell
