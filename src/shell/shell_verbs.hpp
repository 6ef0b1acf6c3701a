#pragma once
// Our own provider of the shell's part of the menus: which verbs the items or a folder get, and running one.
#include <functional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "shell/menu_targets.hpp"
#include "shell/shell_menu_model.hpp"

namespace kelo::shell {

// Open, open with each recommended application, cut, copy (paste into a single folder, greyed unless the
// clipboard holds files), delete, rename, properties; the desktop's virtual items only open and show their
// properties.
std::vector<std::vector<ShellVerb>> item_verbs(const std::vector<MenuTarget>& targets, bool can_paste);
// What a shell offers on a folder's background: paste (greyed unless the clipboard holds files), new folder
// and new text document, properties; the desktop's also the display and personalisation settings.
std::vector<std::vector<ShellVerb>> background_verbs(bool desktop, bool can_paste);

// done(invoked) runs once on the UI thread: whether the verb was started.
using VerbDone = std::function<void(bool)>;
void run_item_verb(fw::App& app, const std::string& verb, const std::vector<MenuTarget>& targets,
                   VerbDone done);
void run_background_verb(fw::App& app, const std::string& verb, const std::string& folder, VerbDone done);

}  // namespace kelo::shell
