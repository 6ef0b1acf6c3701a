#pragma once
// The three context-menu commands. Each pops a menu up and answers once it has closed and the chosen verb has
// been started; whatever stands in the way answers {shown: false}, so that the page shows its own menu.
#include <memory>

#include "framework/app.hpp"
#include "framework/ipc.hpp"
#include "platform/menu_presenter.hpp"

namespace kelo::shell {

// The presenter the commands use, chosen on first use: the scripted one when the test hooks are on and
// KELO_TEST_MENU_PICK is set (its log in KELO_TEST_MENU_LOG), else GTK's when a display is open, else none.
// Tests may manage their own before the first command.
struct MenuPresenterState {
  std::unique_ptr<platform::MenuPresenter> presenter;
};

platform::MenuPresenter& menu_presenter(fw::App& app);

// shell_menu_items {paths, x, y, extended?}
fw::CommandResult cmd_shell_menu_items(fw::Invocation& inv);
// shell_menu_background {folder, x, y, custom?}
fw::CommandResult cmd_shell_menu_background(fw::Invocation& inv);
// shell_menu_desktop_background {desktopPath, x, y, custom?}
fw::CommandResult cmd_shell_menu_desktop_background(fw::Invocation& inv);

}  // namespace kelo::shell
