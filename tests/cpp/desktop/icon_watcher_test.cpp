// The icon watcher: its first reading at once, a tick a second, a new reading on change, and its end.
#include <optional>
#include <thread>

#include "desktop/generations.hpp"
#include "desktop/icon_watcher.hpp"
#include "desktop_fixture.hpp"

namespace kelo::desktop::testing {
namespace {

using namespace std::chrono_literals;

std::size_t count(const std::vector<test::Event>& events, const std::string& name) {
  return static_cast<std::size_t>(
      std::ranges::count_if(events, [&](const test::Event& e) { return e.name == name; }));
}

TEST(IconsChanged, ComparesFlagsOrderPositionsAndSpacing) {
  const IconsRead base{{{"/a", 0, 0}, {"/b", 0, 96}}, std::pair{96, 96}, false};
  EXPECT_TRUE(icons_changed(std::nullopt, base));
  EXPECT_FALSE(icons_changed(base, base));
  IconsRead swapped = base;
  std::swap(swapped.icons[0], swapped.icons[1]);
  IconsRead moved = base;
  moved.icons[1].x = 1;
  IconsRead no_spacing = base;
  no_spacing.spacing.reset();
  IconsRead arranged = base;
  arranged.auto_arrange = true;
  for (const auto& changed : {swapped, moved, no_spacing, arranged})
    EXPECT_TRUE(icons_changed(base, changed));
}

class IconWatcherTest : public DesktopTest {};

TEST_F(IconWatcherTest, ReadsAtOnceTicksEverySecondAndEndsWithItsGeneration) {
  const fs::path desk = platform::home_dir() / "Desktop";
  fs::create_directories(desk);
  write_text(desk / "a.txt", "x");
  const auto generation = next_generation(desktop_generation());
  start_icon_watcher(bridge.app(), generation);
  // A failed assertion leaves the test early: the watcher must end before the bridge it emits through does.
  struct EndsTheWatcher {
    ~EndsTheWatcher() {
      desktop_generation().fetch_add(1);
      std::this_thread::sleep_for(1200ms);
    }
  };
  std::optional<EndsTheWatcher> ends_the_watcher(std::in_place);

  ASSERT_TRUE(bridge.pump_until([&] { return count(bridge.events(), "desktop://icons") >= 1; }, 5s));
  const auto events = bridge.events();
  const auto icons =
      std::ranges::find_if(events, [](const test::Event& e) { return e.name == "desktop://icons"; });
  EXPECT_EQ(icons->payload["icons"][0]["path"], (desk / "a.txt").string());
  EXPECT_TRUE(icons->target.empty());

  ASSERT_TRUE(bridge.pump_until([&] { return count(bridge.events(), "desktop://tick") >= 1; }, 5s));
  const auto after_tick = bridge.events();
  const auto tick =
      std::ranges::find_if(after_tick, [](const test::Event& e) { return e.name == "desktop://tick"; });
  EXPECT_EQ(tick->payload, nullptr);

  // A shell restart (a new view generation) and a new item: the next reading finds the new view.
  edit_shell([](Json& s) { s["view"]["generation"] = 5; });
  write_text(desk / "b.txt", "x");
  ASSERT_TRUE(bridge.pump_until([&] { return count(bridge.events(), "desktop://icons") >= 2; }, 8s));

  ends_the_watcher.reset();
  bridge.pump_for(100ms);
  const auto seen = bridge.events().size();
  bridge.pump_for(1200ms);
  EXPECT_EQ(bridge.events().size(), seen);
}

}  // namespace
}  // namespace kelo::desktop::testing
