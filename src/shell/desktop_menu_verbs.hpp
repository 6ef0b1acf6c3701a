#pragma once
// Verbs that other parts of the program add to the shell's part of the desktop background menu, the way a
// program registers a verb for the system's desktop menu: each is offered while its registration exists and
// runs with the screen point the menu was opened at.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelo::fw {
class App;
}

namespace kelo::shell {

struct DesktopBackgroundVerb {
  std::string verb;  // lower case; the menu item's key
  std::string label;
  std::function<bool()> registered;
  std::function<void(std::int32_t x, std::int32_t y)> run;
};

struct DesktopBackgroundVerbs {
  std::vector<DesktopBackgroundVerb> verbs;
};

// Start-up only, before the first command.
void add_desktop_background_verb(fw::App& app, DesktopBackgroundVerb verb);

// The verbs whose registration exists now, in the order they were added.
std::vector<DesktopBackgroundVerb> offered_desktop_background_verbs(fw::App& app);

}  // namespace kelo::shell
