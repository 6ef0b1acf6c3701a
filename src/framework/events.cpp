#include "framework/events.hpp"

#include "framework/app.hpp"

namespace kelo::fw {

std::string event_frame(std::string_view name, const core::OrderedJson& payload, std::string_view target) {
  std::string frame = "{\"event\":" + core::to_compact_json(core::Json(std::string(name)));
  if (!target.empty()) frame += ",\"target\":" + core::to_compact_json(core::Json(std::string(target)));
  frame += ",\"payload\":" + core::to_compact_json(payload) + "}";
  return frame;
}

void emit(App& app, std::string_view name, const core::OrderedJson& payload) {
  emit_frame(app, event_frame(name, payload));
}

void emit_frame(App& app, const std::string& frame) {
  for (const auto& window : app.windows().all())
    window->post(frame);
}

void emit_to(App& app, const std::string& label, std::string_view name, const core::OrderedJson& payload) {
  if (auto window = app.windows().get(label)) window->post(event_frame(name, payload, label));
}

}  // namespace kelo::fw
