#pragma once
// The settings document under the names the host's commands use.
#include "framework/settings_document.hpp"

namespace kelo::host {

using fw::desktop_takeover_enabled;
using fw::load_settings;
using fw::merge_json_patch;
using fw::settings_path;
using fw::update_settings;

}  // namespace kelo::host
