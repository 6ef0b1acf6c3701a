#pragma once
// Whether the user's session bus can be reached without starting one. With no address in the environment and
// no bus socket in the runtime folder, GLib would run dbus-launch to start a bus of its own (and warn when it
// is missing): what only looks for services there, such as the tray, need not try.
namespace kelo::platform {

bool session_bus_known();

}  // namespace kelo::platform
