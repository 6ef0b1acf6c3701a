#pragma once
// Named events with a JSON payload, to every window or to one window by label. An event goes through the same
// per-window outbox as the answers, so that one emitted before an answer reaches the page before it.
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kelo::fw {

class App;

void emit(App& app, std::string_view name, const core::OrderedJson& payload);
void emit_to(App& app, const std::string& label, std::string_view name, const core::OrderedJson& payload);

// Sends a frame that event_frame made to every window: a large payload can be written before the caller
// takes the lock that keeps its events in order.
void emit_frame(App& app, const std::string& frame);

// The frame a page receives for an event; an event aimed at one window names it as "target".
std::string event_frame(std::string_view name, const core::OrderedJson& payload,
                        std::string_view target = {});
// The same from the payload's compact text, for a payload written once and sent more than once.
std::string event_frame_of_text(std::string_view name, std::string_view payload,
                                std::string_view target = {});

}  // namespace kelo::fw
