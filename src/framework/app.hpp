#pragma once
// The application handle: managed states, the window registry, the command line and exit requests.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "framework/windows.hpp"

namespace kelo::fw {

class App {
 public:
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Registers a managed state once; a second registration of the same type is ignored (as the framework
  // does).
  template <typename T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(states_mutex_);
    return states_.emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  template <typename T>
  T* try_state() const {
    std::lock_guard lock(states_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Start-up registers every state before the first command can arrive; a missing one is a programming fault.
  template <typename T>
  T& state() const {
    T* found = try_state<T>();
    if (!found) throw std::logic_error(std::string("state not managed: ") + typeid(T).name());
    return *found;
  }

  Windows& windows() { return windows_; }

  // The process's arguments, the program's path first.
  std::vector<std::string> args;

  // Asks the run loop to end with code. The handler (the host's run-loop callback) runs first on the UI
  // thread.
  void request_exit(int code);
  std::optional<int> exit_code() const;
  std::function<void(int code)> on_exit_requested;

 private:
  mutable std::mutex states_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  Windows windows_;
  mutable std::mutex exit_mutex_;
  std::optional<int> exit_code_;
};

}  // namespace kelo::fw
