/*
 * Tests apply_zoom, which moves the ZoomState level held as app state along the zoom ladder (ends
 * 0 and 12), applies that level's factor to every backend window, and saves the new level through
 * the state's ZoomStore. With no action it reloads every window instead. The fixture creates two
 * windows and installs the state with a RecordingStore so each save can be checked, and the
 * backend's log shows the order in which windows are touched.
 */
#include "src/zoom_state.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_backend.hpp"

namespace tamrok_desktop {
namespace {

// Remembers every saved level.
struct RecordingStore : ZoomStore {
  // The vector is shared because the store itself passes to the app state as a unique_ptr, while
  // the test keeps reading what was saved.
  explicit RecordingStore(std::shared_ptr<std::vector<std::size_t>> saved) : saved(saved) {}
  // Nothing is loaded; each test gives the starting level to manage_state directly.
  std::optional<std::size_t> load() const override { return std::nullopt; }
  void save(std::size_t level) const override { saved->push_back(level); }
  std::shared_ptr<std::vector<std::size_t>> saved;
};

class ZoomActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // operator[] creates both windows with default values; the log lists them as main, then
    // second.
    fake.backend->windows["main"];
    fake.backend->windows["second"];
  }
  void start_at(std::size_t level) {
    // manage_state must run before any zoom action; the death test shows what happens otherwise.
    shell::manage_state<ZoomState>(fake.app, std::make_unique<RecordingStore>(saved), level);
  }
  std::size_t level() { return shell::app_state<ZoomState>(fake.app).level; }
  void apply(ZoomAction action, int times = 1) {
    for (int i = 0; i < times; ++i) apply_zoom(fake.app, action);
  }

  testing_support::FakeApp fake = testing_support::make_fake_app();
  std::shared_ptr<std::vector<std::size_t>> saved = std::make_shared<std::vector<std::size_t>>();
};

TEST_F(ZoomActions, StepAlongTheLadderAndStopAtItsEnds) {
  start_at(DEFAULT_ZOOM_INDEX);
  apply(ZoomAction::In, 3);
  EXPECT_EQ(level(), 8u);
  // Starting from 5, three steps in save 6, 7 and 8; level 8 has factor 1.5.
  EXPECT_EQ(*saved, (std::vector<std::size_t>{6, 7, 8}));
  ASSERT_FALSE(fake.backend->log.empty());
  EXPECT_EQ(fake.backend->log.back(), "zoom second 1.5");

  apply(ZoomAction::Out, 10);
  EXPECT_EQ(level(), 0u);
  // From 8, ten steps out reach 0 after eight; the last two still save 0, making 3 + 10 = 13
  // saves.
  ASSERT_EQ(saved->size(), 13u);  // every action saves, also at the bottom
  EXPECT_EQ(saved->back(), 0u);

  apply(ZoomAction::Actual);
  EXPECT_EQ(level(), DEFAULT_ZOOM_INDEX);
  ASSERT_FALSE(fake.backend->log.empty());
  EXPECT_EQ(fake.backend->log.back(), "zoom second 1");
}

TEST_F(ZoomActions, EveryActionReappliesAndSavesEvenWithoutChange) {
  struct Case {
    std::size_t from;
    ZoomAction action;
    std::size_t to;
    std::string factor;
  };
  const Case cases[] = {
      {12, ZoomAction::In, 12, "3"},
      {0, ZoomAction::Out, 0, "0.5"},
      {5, ZoomAction::Actual, 5, "1"},
      {11, ZoomAction::Actual, 5, "1"},
  };
  for (const auto& [from, action, to, factor] : cases) {
    // Each case gets its own fake app, so the log and saves cover exactly one action.
    auto fresh = testing_support::make_fake_app();
    fresh.backend->windows["main"];
    fresh.backend->windows["second"];
    auto saves = std::make_shared<std::vector<std::size_t>>();
    shell::manage_state<ZoomState>(fresh.app, std::make_unique<RecordingStore>(saves), from);
    apply_zoom(fresh.app, action);
    EXPECT_EQ(shell::app_state<ZoomState>(fresh.app).level, to) << from;
    EXPECT_EQ(*saves, std::vector<std::size_t>{to}) << from;
    EXPECT_EQ(fresh.backend->log,
              (std::vector<std::string>{"zoom main " + factor, "zoom second " + factor}));
  }
}

TEST_F(ZoomActions, AWindowThatFailsDoesNotStopTheOthersOrTheSave) {
  start_at(DEFAULT_ZOOM_INDEX);
  fake.backend->failing_windows = {"main"};
  apply(ZoomAction::In);
  // The failing main window is still logged, and second and the save follow it.
  EXPECT_EQ(fake.backend->log, (std::vector<std::string>{"zoom main 1.1", "zoom second 1.1"}));
  EXPECT_EQ(level(), 6u);
  EXPECT_EQ(*saved, std::vector<std::size_t>{6});

  fake.backend->log.clear();
  // Reloading also reaches both windows after one has failed.
  apply_zoom(fake.app, std::nullopt);
  EXPECT_EQ(fake.backend->log, (std::vector<std::string>{"reload main", "reload second"}));
}

TEST_F(ZoomActions, ReloadLeavesTheZoomAlone) {
  start_at(7);
  apply_zoom(fake.app, std::nullopt);
  EXPECT_EQ(fake.backend->log, (std::vector<std::string>{"reload main", "reload second"}));
  EXPECT_EQ(level(), 7u);
  EXPECT_TRUE(saved->empty());
}

TEST_F(ZoomActions, ReloadNeedsNoZoomState) {
  apply_zoom(fake.app, std::nullopt);
  EXPECT_EQ(fake.backend->log, (std::vector<std::string>{"reload main", "reload second"}));
}

TEST(ZoomActionsDeathTest, ZoomingBeforeTheStateExistsStops) {
  // The threadsafe style runs the death test in a newly started copy of the test program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fake = testing_support::make_fake_app();
  EXPECT_EXIT(apply_zoom(fake.app, ZoomAction::In), ::testing::ExitedWithCode(101),
              "state\\(\\) called before manage\\(\\) for tamrok_desktop::ZoomState");
}

}  // namespace
}  // namespace tamrok_desktop
