#pragma once
// Drives the real dispatcher from a test: invoke a command by name with JSON arguments, wait for its answer
// while running the UI loop, and collect the events each window received.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "framework/app.hpp"

namespace kelo::test {

struct Answer {
  bool ok = false;
  core::Json value;   // the result, or the error text as a JSON string
  std::string frame;  // the answer's frame as the page received it
  std::string error() const {
    return value.is_string() ? value.get<std::string>() : core::to_compact_json(value);
  }
};

struct Event {
  std::string name;
  core::Json payload;
  std::string target;  // empty when sent to every window
};

class TestBridge {
 public:
  explicit TestBridge(std::vector<std::string> labels = {"main"});
  ~TestBridge();

  fw::App& app() { return *app_; }
  void add_window(const std::string& label);
  // Records the frames of a window the program opened itself (the desktop layer, a board window) as those of
  // add_window's windows are, so that calls from its page are answered through invoke(..., label).
  void capture(const std::string& label);

  // Dispatches on this (the UI) thread and runs the loop until the answer arrives.
  Answer invoke(const std::string& command, core::Json args = core::Json::object(),
                const std::string& label = "main",
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Sends a call without waiting; its answer lands in answers() under the returned id.
  std::uint64_t invoke_async(const std::string& command, core::Json args = core::Json::object(),
                             const std::string& label = "main");
  Answer invoke_bytes(const std::string& command, const std::string& label = "main");
  // As a page sends a call: the frame written as JSON text (a string's bytes that are not UTF-8 as the
  // escapes a page got them in) and read by the page channel; waits for the answer.
  Answer invoke_as_page(const std::string& command, const core::Json& args, const std::string& label = "main",
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Sends count calls at once, as a page that does not wait for each answer, the i-th with args_of(i); then
  // runs the loop until all have answered. The answers in the order the calls were sent.
  std::vector<Answer> invoke_unawaited(const std::string& command, int count,
                                       const std::function<core::Json(int)>& args_of,
                                       const std::string& label = "main");

  // Everything each window's page received, in order: answers as {"id","ok"|"err"}, events as {"event",...}.
  const std::vector<core::Json>& frames(const std::string& label) { return frames_[label]; }
  std::vector<Event> events(const std::string& label = "main");
  void clear_frames() {
    frames_.clear();
    texts_.clear();
  }

  // Runs the UI loop until pred holds or the time is up; answers whether it held.
  bool pump_until(const std::function<bool()>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void pump_for(std::chrono::milliseconds duration);

  // The answer to the call with this id among the window's frames, whatever events came before or after it.
  std::optional<Answer> answer_for(std::uint64_t id, const std::string& label = "main");
  // Runs the loop until the call with this id has its answer.
  Answer await_answer(std::uint64_t id, const std::string& label = "main",
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  void record(const std::string& label, const std::string& frame);

  // Declared before the app, so that a window that still sends while the app goes finds them.
  std::map<std::string, std::vector<core::Json>> frames_;
  std::map<std::string, std::vector<std::string>> texts_;
  std::unique_ptr<fw::App> app_;
  std::uint64_t next_id_ = 1;
};

}  // namespace kelo::test
