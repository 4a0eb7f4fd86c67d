#include "shell/extensions/window_state.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/fake_backend.hpp"
#include "support/temp_dir.hpp"

namespace shell {
namespace {

using testing_support::make_fake_app;

// Geometry as text, so that failures show it.
std::string text(const WindowGeometry& g) {
  std::ostringstream out;
  out << g.width << "x" << g.height << "+" << g.x << "+" << g.y << (g.maximized ? " maximized" : "")
      << (g.visible ? "" : " hidden") << (g.decorated ? "" : " undecorated")
      << (g.fullscreen ? " fullscreen" : "");
  return out.str();
}

const WindowGeometry CONFIGURED{0, 0, 1280, 832};

class WindowState : public ::testing::Test {
 protected:
  void write_file(const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  std::string read_file() {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Starts the extension and creates the main window at its configured size.
  std::string start_and_create(ShellPlugin& plugin) {
    EXPECT_TRUE(plugin.initialize(fake.app, Json()));
    fake.backend->windows["main"].geometry = CONFIGURED;
    plugin.on_window_created(fake.app, "main");
    return text(fake.backend->windows["main"].geometry);
  }

  testing_support::TempDir data;
  testing_support::ScopedEnv env{"XDG_DATA_HOME", data.path().string()};
  testing_support::FakeApp fake = make_fake_app();
  std::filesystem::path file = data.path() / "com.mervalune.desk" / ".window-state.json";
};

TEST_F(WindowState, RestoresTheSavedWindow) {
  write_file(R"({"main": {"width": 900, "height": 700, "x": 100, "y": 50, "maximized": true,
                 "visible": true, "decorated": false, "fullscreen": false}})");
  auto plugin = window_state_plugin();
  EXPECT_EQ(start_and_create(plugin),
            text(WindowGeometry{100, 50, 900, 700, true, true, false, false}));
}

TEST_F(WindowState, PositionOnNoMonitorIsNotRestored) {
  write_file(R"({"main": {"width": 900, "height": 700, "x": 3000, "y": 50, "maximized": false,
                 "visible": true, "decorated": true, "fullscreen": false}})");
  auto plugin = window_state_plugin();
  EXPECT_EQ(start_and_create(plugin), text(WindowGeometry{0, 0, 900, 700}));

  // The same place is restored when a second monitor is there.
  fake.backend->monitors.push_back({1920, 0, 1920, 1080});
  plugin.on_window_created(fake.app, "main");
  EXPECT_EQ(text(fake.backend->windows["main"].geometry), text({3000, 50, 900, 700}));
}

TEST_F(WindowState, OnlyFlaggedPropertiesAreRestored) {
  write_file(R"({"main": {"width": 900, "height": 700, "x": 100, "y": 50, "maximized": true,
                 "visible": true, "decorated": true, "fullscreen": true}})");
  auto plugin = window_state_plugin({.flags = STATE_SIZE});
  EXPECT_EQ(start_and_create(plugin), text(WindowGeometry{0, 0, 900, 700}));
}

TEST_F(WindowState, MissingOrCorruptFileKeepsTheConfiguredSize) {
  for (std::optional<std::string> contents : std::vector<std::optional<std::string>>{
           std::nullopt,
           "",
           "not json",
           R"({"main": {"width": 900)",
           R"(["main"])",
           R"({"main": {"width": "wide", "height": 700, "x": 0, "y": 0, "maximized": false,
                        "visible": true, "decorated": true, "fullscreen": false}})",
           R"({"main": {"width": 900, "height": 700, "x": 0, "y": 0}})",
           R"({"main": {"width": -5, "height": 700, "x": 0, "y": 0, "maximized": false,
                        "visible": true, "decorated": true, "fullscreen": false}})",
           R"({"main": {"width": 900, "height": 700, "x": 99999999999, "y": 0,
                        "maximized": false, "visible": true, "decorated": true,
                        "fullscreen": false}})",
       }) {
    std::filesystem::remove(file);
    if (contents) write_file(*contents);
    fake.backend->log.clear();
    auto plugin = window_state_plugin();
    EXPECT_EQ(start_and_create(plugin), text(CONFIGURED)) << contents.value_or("(no file)");
    EXPECT_TRUE(fake.backend->log.empty());
  }
}

TEST_F(WindowState, WritesEveryWindowAtExitWithTwoSpaceIndents) {
  write_file(R"({"other": {"width": 400, "height": 300, "x": 1, "y": 2, "maximized": false,
                 "visible": false, "decorated": true, "fullscreen": false}, "main": 7})");
  auto plugin = window_state_plugin();
  start_and_create(plugin);
  fake.backend->windows["main"].geometry = {10, 20, 1000, 700, true, true, true, false};
  plugin.on_window_closing(fake.app, "main");
  fake.backend->windows.erase("main");
  fake.backend->windows["late"].geometry = {5, 6, 500, 600};  // still open at exit
  plugin.on_exit(fake.app);

  EXPECT_EQ(read_file(), R"({
  "late": {
    "width": 500,
    "height": 600,
    "x": 5,
    "y": 6,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  },
  "main": {
    "width": 1000,
    "height": 700,
    "x": 10,
    "y": 20,
    "maximized": true,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  },
  "other": {
    "width": 400,
    "height": 300,
    "x": 1,
    "y": 2,
    "maximized": false,
    "visible": false,
    "decorated": true,
    "fullscreen": false
  }
}
)");
  // Written by rename: nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                          std::filesystem::directory_iterator()),
            1);

  // And read back by the next run.
  auto next = make_fake_app();
  auto again = window_state_plugin();
  ASSERT_TRUE(again.initialize(next.app, Json()));
  next.backend->windows["main"].geometry = CONFIGURED;
  again.on_window_created(next.app, "main");
  EXPECT_EQ(text(next.backend->windows["main"].geometry),
            text({10, 20, 1000, 700, true, true, true, false}));
}

TEST_F(WindowState, CreatesTheDataFolderWhenMissing) {
  auto plugin = window_state_plugin();
  start_and_create(plugin);
  plugin.on_exit(fake.app);
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace shell
