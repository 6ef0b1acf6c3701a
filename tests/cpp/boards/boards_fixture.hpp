#pragma once
// A started board subsystem on the test's own data folder, driven through the real dispatcher.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boards/subsystem.hpp"
#include "core/json.hpp"
#include "platform/paths.hpp"
#include "support/file_text.hpp"
#include "support/test_bridge.hpp"

namespace kelo::boards::testing {

namespace fs = std::filesystem;
using core::Json;
using test::Answer;
using test::Event;
using test::TestBridge;

class BoardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = platform::data_dir();
    boards = data / "boards";
    // ctest gives each test a process and folders of its own; a plain run of the binary shares them.
    fs::remove_all(data);
  }

  // Start-up as the host runs it: migration first, then the store is registered.
  void start() {
    boards::startup(bridge.app());
    // A window that keeps the frames as sent, to see the payloads' key order.
    bridge.app().windows().create({.label = "raw"})->set_page_sink([this](const std::string& frame) {
      raw_frames.push_back(frame);
    });
  }

  fs::path board_file(const std::string& id) const { return boards / (id + ".json"); }
  void put_board(const std::string& id, const Json& doc) { test::write_file(board_file(id), doc.dump(2)); }
  Json stored(const std::string& id) const { return Json::parse(test::read_file(board_file(id))); }

  std::vector<Event> changes() {
    std::vector<Event> out;
    for (auto& e : bridge.events("main"))
      if (e.name == "board://changed") out.push_back(e);
    return out;
  }
  // Events arrive through the UI loop; let queued ones land.
  void settle() { bridge.pump_for(std::chrono::milliseconds(20)); }

  // Declared before the bridge: its teardown still flushes frames into the raw window's sink.
  std::vector<std::string> raw_frames;
  TestBridge bridge;
  fs::path data;
  fs::path boards;
};

}  // namespace kelo::boards::testing
