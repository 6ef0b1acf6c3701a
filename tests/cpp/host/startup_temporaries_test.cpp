// What a run killed in the middle of a write leaves in the data folder is gone at the next start.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "host/startup.hpp"
#include "platform/paths.hpp"
#include "support/file_text.hpp"

namespace kelo::host {
namespace {

namespace fs = std::filesystem;

TEST(StartupTemporaries, KilledWritesLeaveNoTemporaryForTheNextStart) {
  const fs::path data = platform::data_dir();
  fs::remove_all(data);
  const struct {
    const char* name;
    bool stays;
  } entries[] = {
      {"settings.json.tmp", false},
      {"desktop-loose.json.tmp", false},
      {"boards/b1.json.tmp", false},
      {"boards/current.json.tmp", false},
      // A start with "--new-tile-at" may be writing its request right now, without the instance.
      {"pending-new-tile.json.tmp", true},
      {"settings.json", true},
      {"boards/b1.json", true},
      {"notes.tmp", true},
      {".json.tmp", true},
  };
  for (const auto& e : entries)
    test::write_file(data / e.name, "{}");
  fs::create_directories(data / "folder.json.tmp");
  fs::create_symlink(data / "settings.json", data / "link.json.tmp");

  remove_left_document_temporaries();
  for (const auto& e : entries)
    EXPECT_EQ(fs::exists(data / e.name), e.stays) << e.name;
  EXPECT_TRUE(fs::is_directory(data / "folder.json.tmp"));
  EXPECT_FALSE(fs::is_symlink(data / "link.json.tmp"));
  EXPECT_TRUE(fs::exists(data / "settings.json")) << "a link is removed, never what it leads to";
}

}  // namespace
}  // namespace kelo::host
