#pragma once
// A bridge with the transfer queue, and waiting for a job's end.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "files/subsystem.hpp"
#include "support/test_bridge.hpp"

namespace kelo::test {

class TransferBridge : public TestBridge {
 public:
  TransferBridge() { files::startup(app()); }

  std::uint64_t enqueue(core::Json args) {
    auto answer = invoke("transfer_enqueue", std::move(args));
    EXPECT_TRUE(answer.ok) << answer.error();
    return answer.ok ? answer.value.get<std::uint64_t>() : 0;
  }

  core::Json job(std::uint64_t id) {
    auto list = invoke("transfer_list");
    for (const auto& j : list.value)
      if (j["id"] == id) return j;
    return nullptr;
  }

  // The job once it is final; its worker has then emitted everything about it.
  core::Json wait_final(std::uint64_t id, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    core::Json found;
    const bool ended = pump_until(
        [&] {
          found = job(id);
          const std::string status = found.is_null() ? "" : found["status"].get<std::string>();
          return status == "done" || status == "canceled" || status == "error";
        },
        timeout);
    EXPECT_TRUE(ended) << "job " << id << " did not end: " << found.dump();
    pump_for(std::chrono::milliseconds(5));
    return found;
  }

  std::vector<Event> transfer_events() {
    std::vector<Event> out;
    for (auto& e : events())
      if (e.name.starts_with("transfer://")) out.push_back(e);
    return out;
  }
};

}  // namespace kelo::test
