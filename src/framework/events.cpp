/*
 * Builds the JSON text of an event and posts it to the outbox of one window or of every registered
 * window. The senders go through event_frame, which serialises the payload and leaves the assembly
 * to event_frame_of_text. A broadcast builds its frame once and posts the same text to each
 * window.
 */
#include "framework/events.hpp"

#include "framework/app.hpp"

namespace kelo::fw {

std::string event_frame(std::string_view name, const core::OrderedJson& payload, std::string_view target) {
  return event_frame_of_text(name, core::to_compact_json(payload), target);
}

// The payload is spliced in as it stands and must already be valid JSON, while name and target are
// escaped here. Name "saved", target "main" and payload {"n":1} give
// {"event":"saved","target":"main","payload":{"n":1}}.
std::string event_frame_of_text(std::string_view name, std::string_view payload, std::string_view target) {
  std::string frame = "{\"event\":" + core::to_compact_json(core::Json(std::string(name)));
  if (!target.empty()) frame += ",\"target\":" + core::to_compact_json(core::Json(std::string(target)));
  frame += ",\"payload\":";
  frame += payload;
  frame += '}';
  return frame;
}

void emit(App& app, std::string_view name, const core::OrderedJson& payload) {
  emit_frame(app, event_frame(name, payload));
}

void emit_frame(App& app, const std::string& frame) {
  for (const auto& window : app.windows().all())
    window->post(frame);
}

// A label with no window is silently ignored, and no frame is built for it.
void emit_to(App& app, const std::string& label, std::string_view name, const core::OrderedJson& payload) {
  if (auto window = app.windows().get(label)) window->post(event_frame(name, payload, label));
}

}  // namespace kelo::fw
