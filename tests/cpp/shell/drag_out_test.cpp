// drag_out through the real dispatcher, with a drag source that the test ends as it chooses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/drag_out.hpp"
#include "support/test_bridge.hpp"

namespace kelo::shell {
namespace {

using core::Json;
namespace fs = std::filesystem;

// Keeps every request and the callback of the drag in progress; the test ends it.
class HeldDragSource final : public platform::DragSource {
 public:
  // When set, start() still records the request but returns false and lets go of the callback
  // without calling it.
  bool refuse = false;
  std::vector<platform::DragRequest> requests;
  Done pending;

  bool start(const platform::DragRequest& request, Done done) override {
    // Recorded before the refusal, so that a test can tell a refused drag from one that never
    // reached the source.
    requests.push_back(request);
    if (refuse) return false;
    pending = std::move(done);
    return true;
  }

  void end(platform::DragOutcome outcome) {
    // The slot is emptied before the call, so a callback that starts another drag does not have
    // its new pending overwritten. The explicit null is needed because a moved-from callable is
    // not guaranteed to be empty.
    auto done = std::move(pending);
    pending = nullptr;
    done(outcome);
  }
};

class DragOut : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(std::getenv("KELO_TEST_ROOT")) / "drag";
    fs::create_directories(root_ / "folder");
    std::ofstream(root_ / "a.txt") << "a";
    // The link's target is never created: the link itself exists, but following it fails.
    fs::create_symlink(root_ / "nowhere", root_ / "dangling");
    auto state = std::make_shared<DragOutState>();
    auto source = std::make_unique<HeldDragSource>();
    // The raw pointer is taken before ownership moves into the state, and stays usable only as
    // long as that state keeps the source.
    source_ = source.get();
    state->source = std::move(source);
    bridge_.app().manage(state);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string path(const char* name) const { return (root_ / name).string(); }

  // Starts a drag and waits until it has reached the source (or was answered without one).
  std::uint64_t begin(Json args) {
    // Counting first ties the wait to this call: with two requests already recorded, it waits for
    // a third and is not satisfied by the old ones.
    const auto before = source_->requests.size();
    const auto id = bridge_.invoke_async("drag_out", std::move(args));
    bridge_.pump_until(
        [&] { return source_->requests.size() > before || bridge_.answer_for(id).has_value(); });
    return id;
  }

  // A timeout is recorded as a failure and gives a default Answer, so the caller never
  // dereferences an empty optional.
  test::Answer finish(std::uint64_t id) {
    EXPECT_TRUE(bridge_.pump_until([&] { return bridge_.answer_for(id).has_value(); }));
    return bridge_.answer_for(id).value_or(test::Answer{});
  }

  fs::path root_;
  test::TestBridge bridge_;
  // Not owned; the source belongs to the state handed to the bridge's app.
  HeldDragSource* source_ = nullptr;
};

// The answer shared by every case in which no drag ran: nothing to drag, a refusal, or another
// drag in progress.
const Json kNotStarted = {{"started", false}, {"effect", "none"}};

TEST_F(DragOut, AnswersWhatTheTargetDidWhenTheDragEnds) {
  using platform::kDragCopy, platform::kDragLink, platform::kDragMove;
  // actions is a bit mask, but the answer names a single effect, tried in the order move, copy,
  // link. With started false the mask is ignored, so kDragMove still gives "none".
  const struct {
    platform::DragOutcome outcome;
    Json answer;
  } cases[] = {
      {{.started = true, .actions = kDragMove}, {{"started", true}, {"effect", "move"}}},
      {{.started = true, .actions = kDragCopy}, {{"started", true}, {"effect", "copy"}}},
      {{.started = true, .actions = kDragLink}, {{"started", true}, {"effect", "link"}}},
      // A target that reports several names the move first, then the copy.
      {{.started = true, .actions = kDragMove | kDragCopy}, {{"started", true}, {"effect", "move"}}},
      {{.started = true, .actions = kDragCopy | kDragLink}, {{"started", true}, {"effect", "copy"}}},
      // Escape, or a release over a place that takes nothing.
      {{.started = true, .actions = 0}, {{"started", true}, {"effect", "none"}}},
      {{.started = false, .actions = kDragMove}, kNotStarted},
  };
  for (const auto& c : cases) {
    const auto id = begin({{"paths", {path("a.txt")}}});
    // Fatal on purpose, because end() would otherwise call an empty callback.
    ASSERT_TRUE(source_->pending) << c.answer;
    EXPECT_FALSE(bridge_.answer_for(id)) << "answered before the drag ended";
    source_->end(c.outcome);
    auto answer = finish(id);
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value, c.answer);
  }
  // Comparing the text also pins the key order and the absence of spaces.
  EXPECT_EQ(core::to_compact_json(drag_out_result_json({.started = true, .effect = "move"})),
            R"({"started":true,"effect":"move"})");
}

TEST_F(DragOut, OffersMoveOnlyWithoutForceCopyAndCarriesOnlyExistingPaths) {
  using platform::kDragCopy, platform::kDragLink, platform::kDragMove;
  // A null force_copy means that the argument is left out, which must act like false. True takes
  // away only the move; copy and link stay allowed.
  const struct {
    Json force_copy;
    unsigned allowed;
  } cases[] = {
      {nullptr, kDragCopy | kDragMove | kDragLink},
      {false, kDragCopy | kDragMove | kDragLink},
      {true, kDragCopy | kDragLink},
  };
  for (const auto& c : cases) {
    // Three of the six paths survive, in their given order. The missing, relative and empty ones
    // are dropped, while the dangling link stays, so existence is judged on the link itself and
    // not on its target.
    Json args = {
        {"paths", {path("a.txt"), path("missing"), "relative.txt", "", path("folder"), path("dangling")}}};
    if (!c.force_copy.is_null()) args["forceCopy"] = c.force_copy;
    const auto id = begin(args);
    ASSERT_TRUE(source_->pending);
    EXPECT_EQ(source_->requests.back().allowed, c.allowed) << c.force_copy;
    EXPECT_EQ(source_->requests.back().paths,
              (std::vector<std::string>{path("a.txt"), path("folder"), path("dangling")}));
    // Each drag has to be ended and answered before the next case, since a second one is turned
    // away while the first is held.
    source_->end({.started = true, .actions = kDragCopy});
    finish(id);
  }
}

TEST_F(DragOut, AnswersAtOnceWithoutADragWhenNothingCanBeDragged) {
  // An empty list and a list whose entries are all filtered out get the same answer, and it is a
  // success, not an error.
  for (const Json& paths : {Json::array(), Json{path("missing"), "not/absolute"}}) {
    auto answer = bridge_.invoke("drag_out", {{"paths", paths}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value, kNotStarted);
  }
  EXPECT_TRUE(source_->requests.empty());

  // The page sees the same answer as for an empty list; only the recorded request shows that the
  // source was asked this time.
  source_->refuse = true;  // no display, or no button held
  auto answer = bridge_.invoke("drag_out", {{"paths", {path("a.txt")}}});
  EXPECT_EQ(answer.value, kNotStarted);
  EXPECT_EQ(source_->requests.size(), 1u);
}

TEST_F(DragOut, RunsOneDragAtATime) {
  const auto first = begin({{"paths", {path("a.txt")}}});
  ASSERT_TRUE(source_->pending);
  // The first drag is still held here, so this call must be answered by itself, without waiting
  // for the first to end.
  auto second = bridge_.invoke("drag_out", {{"paths", {path("a.txt")}}});
  EXPECT_EQ(second.value, kNotStarted);
  EXPECT_EQ(source_->requests.size(), 1u) << "the second never reached the source";

  source_->end({.started = true, .actions = platform::kDragMove});
  EXPECT_EQ(finish(first).value, (Json{{"started", true}, {"effect", "move"}}));

  // The first has ended: the next drag runs again.
  const auto third = begin({{"paths", {path("a.txt")}}});
  ASSERT_TRUE(source_->pending);
  source_->end({.started = true, .actions = 0});
  EXPECT_EQ(finish(third).value, (Json{{"started", true}, {"effect", "none"}}));
}

TEST_F(DragOut, ASourceThatDropsTheDragWithoutAnsweringStillAnswersThePage) {
  const auto id = begin({{"paths", {path("a.txt")}}});
  ASSERT_TRUE(source_->pending);
  // Clearing the callback destroys it uncalled. The waiting command has to notice this and fail,
  // or the page would wait forever.
  source_->pending = nullptr;
  auto answer = finish(id);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error(), "receiving on a closed channel");
}

TEST_F(DragOut, RefusesIllTypedArguments) {
  // The messages are compared in full. In the last case paths is empty, which alone would give a
  // successful answer, so the type of forceCopy is checked before that shortcut.
  const struct {
    Json args;
    const char* error;
  } cases[] = {
      {Json::object(),
       "invalid args `paths` for command `drag_out`: command drag_out missing required key paths"},
      {{{"paths", "a"}},
       "invalid args `paths` for command `drag_out`: invalid type: string \"a\", expected a sequence"},
      {{{"paths", Json::array()}, {"forceCopy", "yes"}},
       "invalid args `forceCopy` for command `drag_out`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    auto answer = bridge_.invoke("drag_out", c.args);
    EXPECT_FALSE(answer.ok) << c.args;
    EXPECT_EQ(answer.error(), c.error);
  }
}

}  // namespace
}  // namespace kelo::shell
