// The pages' door to the settings document: read it whole, change it by merge patch.
#include "host/settings_commands.hpp"

#include "framework/args.hpp"
#include "framework/events.hpp"
#include "framework/settings_document.hpp"

namespace kelo::host {

namespace {

constexpr const char* kSettingsChanged = "settings://changed";

}  // namespace

fw::CommandResult cmd_settings_get(fw::Invocation&) {
  auto document = fw::read_settings_document(fw::settings_path());
  if (!document) return std::unexpected(document.error());
  return core::OrderedJson(*document);
}

fw::CommandResult cmd_settings_set(fw::Invocation& inv) {
  fw::Args args(inv);
  auto patch = args.req<core::Json>("patch");
  if (!args) return args.failure();
  fw::App& app = *inv.app;
  auto merged = fw::update_settings(patch, [&app](const core::Json& document) {
    // The document is written; a failure to tell the windows must not turn that into a failed call.
    try {
      fw::emit(app, kSettingsChanged, core::OrderedJson(document));
    } catch (...) {
    }
  });
  if (!merged) return std::unexpected(merged.error());
  return core::OrderedJson(*merged);
}

}  // namespace kelo::host
