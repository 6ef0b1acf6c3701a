/*
 * Keeps the added verbs in one DesktopBackgroundVerbs object that the app manages, created by the
 * first add, and filters them anew for each request.
 */
#include "shell/desktop_menu_verbs.hpp"

#include <memory>
#include <utility>

#include "framework/app.hpp"

namespace kelo::shell {

void add_desktop_background_verb(fw::App& app, DesktopBackgroundVerb verb) {
  auto* verbs = app.try_state<DesktopBackgroundVerbs>();
  if (!verbs) {
    app.manage(std::make_shared<DesktopBackgroundVerbs>());
    verbs = &app.state<DesktopBackgroundVerbs>();
  }
  verbs->verbs.push_back(std::move(verb));
}

std::vector<DesktopBackgroundVerb> offered_desktop_background_verbs(fw::App& app) {
  std::vector<DesktopBackgroundVerb> offered;
  if (auto* verbs = app.try_state<DesktopBackgroundVerbs>()) {
    // A verb without a registered callback is offered unconditionally; the others are asked on
    // each call.
    for (const auto& verb : verbs->verbs)
      if (!verb.registered || verb.registered()) offered.push_back(verb);
  }
  return offered;
}

}  // namespace kelo::shell
