/*
 * Carries a context-menu request from its arguments to the reply. A command checks its arguments
 * and targets at once, then takes the reply and waits for the clipboard, because paste depends on
 * it. The callback builds the menu model, merges in the items the page handles itself and presents
 * the result. The number chosen is resolved either to a custom id, which is only reported back, or
 * to a verb, which is run before the reply is sent. Everything after the clipboard read works on
 * captured copies and the app pointer, not on the invocation.
 */
#include "shell/shell_menu_commands.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "core/json_duplicates.hpp"
#include "core/test_hooks.hpp"
#include "files/path_check.hpp"
#include "framework/args.hpp"
#include "framework/command.hpp"
#include "framework/windows_native.hpp"
#include "shell/clipboard.hpp"
#include "shell/desktop_menu_verbs.hpp"
#include "shell/menu_targets.hpp"
#include "shell/shell_menu_model.hpp"
#include "shell/shell_verbs.hpp"

namespace kelo::shell {
namespace {

core::OrderedJson not_shown() {
  return shell_menu_result_json({});
}

// The path check comes first, so a refused path never reaches the file system. stat follows links,
// so a link to a folder counts as one.
bool is_folder(const std::string& path) {
  struct stat st {};
  return !files::path_refusal(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

using VerbRunner = std::function<void(const std::string& verb, VerbDone done)>;

// Pops the menu up and answers through the reply once it has closed and a chosen verb has been started.
void show_menu(fw::App& app, const std::string& label, fw::Reply reply, ShellMenu menu,
               std::optional<CustomIdTable> table, platform::PopupRequest request, VerbRunner run_verb) {
  request.owner = fw::native_window_of(app, label);
  drop_stray_separators(menu.items);
  // Taken out of the menu because the callback needs the verbs when the choice arrives, while
  // menu.items is still passed to the presenter below.
  auto verbs = std::move(menu.verbs);
  auto on_chosen = [reply, table = std::move(table), verbs = std::move(verbs),
                    run_verb = std::move(run_verb)](std::uint32_t chosen) {
    const MenuChoice choice = resolve_choice(chosen, table, verbs);
    // A number that matches neither table nor verbs leaves it at this: shown, with nothing chosen.
    ShellMenuResult result{.shown = true};
    if (choice.custom) {
      result.custom = choice.custom;
    } else if (choice.verb) {
      // The reply waits for the runner to call done; its bool sets both invoked and mutating.
      return run_verb(*choice.verb, [reply, result](bool invoked) mutable {
        result.invoked = result.mutating = invoked;
        reply.ok(shell_menu_result_json(result));
      });
    }
    reply.ok(shell_menu_result_json(result));
  };
  // The callback holds its own copy of the reply, so this one can still answer when the presenter
  // declines.
  if (!menu_presenter(app).present(menu.items, request, std::move(on_chosen))) reply.ok(not_shown());
}

// The menu is built once the clipboard has said whether it holds files, which decides whether paste is
// offered; build(can_paste) then shows it.
fw::CommandResult with_clipboard_state(fw::Invocation& inv, std::function<void(fw::Reply, bool)> build) {
  // From here on the answer goes through the reply, so errors meant as the command's direct result
  // must be returned before this call.
  fw::Reply reply = fw::take_reply(inv);
  // A failed clipboard read counts as holding no files: the menu still appears, only without paste
  // on offer.
  file_clipboard(*inv.app).read(
      [reply, build = std::move(build)](auto files) { build(reply, files && !files->paths.empty()); });
  return nullptr;
}

// The desktop's menu also carries the verbs registered for it, between the settings and properties.
fw::CommandResult background_menu(fw::Invocation& inv, const char* folder_key, bool desktop) {
  fw::Args args(inv);
  auto folder = args.req<std::string>(folder_key);
  auto x = args.req<std::int32_t>("x");
  auto y = args.req<std::int32_t>("y");
  auto custom = args.opt<std::vector<CustomMenuItem>>("custom");
  if (!args) return args.failure();
  // Repeated fields have to be looked for in the message text, since the converted items no longer
  // show them.
  if (!inv.message_text.empty()) {
    if (auto key =
            core::duplicate_key(inv.message_text, {"args", "custom"}, core::DuplicateScope::AtOrBelowPointer))
      return std::unexpected("invalid args `custom` for command `" + inv.command + "`: duplicate field `" +
                             *key + "`");
  }
  if (!is_folder(folder)) return not_shown();

  std::vector<DesktopBackgroundVerb> registered;
  if (desktop) registered = offered_desktop_background_verbs(*inv.app);
  fw::App* app = inv.app;
  return with_clipboard_state(inv, [app, label = inv.label, folder = std::move(folder), x, y, desktop,
                                    custom = custom.value_or(std::vector<CustomMenuItem>{}),
                                    registered = std::move(registered)](fw::Reply reply, bool can_paste) {
    auto groups = background_verbs(desktop, can_paste);
    if (!registered.empty()) {
      std::vector<ShellVerb> group;
      for (const auto& verb : registered)
        group.push_back({verb.verb, verb.label});
      // Inserting before the last group needs at least one group from background_verbs.
      groups.insert(groups.end() - 1, std::move(group));
    }
    // Dropped before the menu is built, because building numbers the verbs; registered verbs can
    // be covered by a custom item as well.
    drop_covered_verbs(groups, custom);
    ShellMenu menu = build_shell_menu(groups);
    std::optional<CustomIdTable> table;
    // If merging fails there is no table, yet the menu is still shown and its shell verbs still
    // work.
    if (!custom.empty()) table = merge_custom_items(menu.items, custom);
    show_menu(*app, label, std::move(reply), std::move(menu), std::move(table), {.x = x, .y = y},
              [app, folder, registered, x, y](const std::string& verb, VerbDone done) {
                // Registered verbs are tried first, so one sharing its name with a built-in verb
                // takes precedence. They report no outcome, and the reply says invoked as soon as
                // run returns.
                for (const auto& offered : registered) {
                  if (offered.verb != verb) continue;
                  offered.run(x, y);
                  return done(true);
                }
                run_background_verb(*app, verb, folder, std::move(done));
              });
  });
}

}  // namespace

// Creates the presenter once and leaves it with the app; later calls find it there, so the
// environment is not read again.
platform::MenuPresenter& menu_presenter(fw::App& app) {
  if (auto* state = app.try_state<MenuPresenterState>()) return *state->presenter;
  auto state = std::make_shared<MenuPresenterState>();
  const char* pick = std::getenv("KELO_TEST_MENU_PICK");
  if (core::test_hooks_enabled() && pick) {
    const char* log = std::getenv("KELO_TEST_MENU_LOG");
    state->presenter = platform::make_scripted_menu_presenter(pick, log ? log : "");
  } else {
    state->presenter = platform::make_menu_presenter();
  }
  app.manage(state);
  return *app.state<MenuPresenterState>().presenter;
}

fw::CommandResult cmd_shell_menu_items(fw::Invocation& inv) {
  fw::Args args(inv);
  auto paths = args.req<std::vector<std::string>>("paths");
  auto x = args.req<std::int32_t>("x");
  auto y = args.req<std::int32_t>("y");
  (void)args.opt<bool>("extended");  // our verb provider has no extended verbs
  if (!args) return args.failure();

  auto targets = resolve_targets(paths);
  // A menu for part of a selection would act on fewer items than the user chose: the page's own menu acts
  // on all of them instead.
  if (!targets || targets->other_parents) return not_shown();

  fw::App* app = inv.app;
  return with_clipboard_state(inv, [app, label = inv.label, items = std::move(targets->items), x, y](
                                       fw::Reply reply, bool can_paste) {
    ShellMenu menu = build_shell_menu(item_verbs(items, can_paste));
    // Has to come before the rename merge, which adds an entry even to an empty menu and would
    // hide that there was nothing to offer.
    if (menu.items.empty()) return reply.ok(not_shown());
    auto table = merge_rename_item(menu.items, items.size() == 1);
    // Rename and delete now carry custom numbers, so choosing them is reported to the page and
    // does not reach run_item_verb.
    if (table) take_delete_item(menu.items, *table);
    show_menu(*app, label, std::move(reply), std::move(menu), std::move(table), {.x = x, .y = y},
              [app, items](const std::string& verb, VerbDone done) {
                run_item_verb(*app, verb, items, std::move(done));
              });
  });
}

fw::CommandResult cmd_shell_menu_background(fw::Invocation& inv) {
  return background_menu(inv, "folder", false);
}

fw::CommandResult cmd_shell_menu_desktop_background(fw::Invocation& inv) {
  return background_menu(inv, "desktopPath", true);
}

}  // namespace kelo::shell
