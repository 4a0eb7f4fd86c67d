/*
 * Tests the window-state extension, which reads a JSON file of saved window geometry at startup,
 * applies an entry when its window is created, and writes the geometry of every window back at
 * exit. Each test writes a state file under a temporary XDG_DATA_HOME and builds a plugin with
 * window_state_plugin. It then calls initialize, on_window_created, on_window_closing and on_exit
 * in that order against a fake backend whose windows, monitors and call log the test sets and
 * inspects. Results are compared as text from text(), and several tests read the written file back
 * with a second fake app and plugin.
 */
#include "shell/extensions/window_state.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "support/fake_backend.hpp"
#include "support/temp_dir.hpp"

namespace shell {
namespace {

using testing_support::make_fake_app;

// Geometry as text, so that failures show it.
std::string text(const WindowGeometry& g) {
  std::ostringstream out;
  // The format is WIDTHxHEIGHT+X+Y followed by a word for each flag that differs from a plain
  // visible, decorated window, so {100, 50, 900, 700, true, true, false, false} prints as
  // "900x700+100+50 maximized undecorated".
  out << g.width << "x" << g.height << "+" << g.x << "+" << g.y << (g.maximized ? " maximized" : "")
      << (g.visible ? "" : " hidden") << (g.decorated ? "" : " undecorated")
      << (g.fullscreen ? " fullscreen" : "");
  return out.str();
}

// The geometry the toolkit gives the window before the plugin acts, 1280 by 832 at 0,0; a test
// expects exactly this whenever nothing should be restored.
const WindowGeometry CONFIGURED{0, 0, 1280, 832};

// A saved entry for the main window, with the given members in place of the defaults.
std::string main_entry(const std::string& size = R"("width": 900, "height": 700)",
                       const std::string& position = R"("x": 100, "y": 50)") {
  // The defaults form a complete valid entry, so a case changes just one part; an empty position
  // leaves out x and y entirely.
  std::string members = size;
  if (!position.empty()) members += ", " + position;
  return R"({"main": {)" + members +
         R"(, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})";
}

class WindowState : public ::testing::Test {
 protected:
  void write_file(const std::string& text) {
    // The app's folder under the temporary data home does not exist until something creates it.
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
    // The geometry is set to CONFIGURED before on_window_created, so the returned text shows only
    // what the plugin changed.
    EXPECT_TRUE(plugin.initialize(fake.app, Json()));
    fake.backend->windows["main"].geometry = CONFIGURED;
    plugin.on_window_created(fake.app, "main");
    return text(fake.backend->windows["main"].geometry);
  }

  // The members are built in declaration order: data must exist before env points XDG_DATA_HOME at
  // it, and file is derived from data's path.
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

// The fake backend's only monitor is 1920 by 1080 at 0,0, so x 3000 is on no monitor: the size
// comes back but the position stays 0,0.
TEST_F(WindowState, PositionOnNoMonitorIsNotRestored) {
  write_file(R"({"main": {"width": 900, "height": 700, "x": 3000, "y": 50, "maximized": false,
                 "visible": true, "decorated": true, "fullscreen": false}})");
  auto plugin = window_state_plugin();
  EXPECT_EQ(start_and_create(plugin), text(WindowGeometry{0, 0, 900, 700}));

  // The same place is restored when a second monitor is there.
  fake.backend->monitors.push_back({1920, 0, 1920, 1080});
  // Creating the window again applies the same entry against the monitors present now, so the
  // check happens at creation and not only at initialize.
  plugin.on_window_created(fake.app, "main");
  EXPECT_EQ(text(fake.backend->windows["main"].geometry), text({3000, 50, 900, 700}));
}

TEST_F(WindowState, OnlyFlaggedPropertiesAreRestored) {
  write_file(R"({"main": {"width": 900, "height": 700, "x": 100, "y": 50, "maximized": true,
                 "visible": true, "decorated": true, "fullscreen": true}})");
  // With only STATE_SIZE set, the saved position, maximized and fullscreen values are ignored.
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
           main_entry(R"("width": 900, "height": 700)", R"("x": 100)"),
           main_entry(R"("width": 900, "height": 700)", R"("y": 50)"),
           main_entry(R"("width": 900, "height": 700)", R"("x": 100, "y": null)"),
           // A sound entry in a file above the size bound.
           main_entry() + std::string(MAX_STATE_FILE_SIZE, ' '),
       }) {
    // The file is removed first so the nullopt case really has no file and no case sees an earlier
    // case's contents.
    std::filesystem::remove(file);
    if (contents) write_file(*contents);
    // Each case must leave the backend's log empty, showing the rejected entry caused no backend
    // calls at all.
    fake.backend->log.clear();
    auto plugin = window_state_plugin();
    EXPECT_EQ(start_and_create(plugin), text(CONFIGURED))
        << contents.value_or("(no file)").substr(0, 200);
    EXPECT_TRUE(fake.backend->log.empty());
  }
}

TEST_F(WindowState, WritesEveryWindowAtExitWithTwoSpaceIndents) {
  // The entry "other" belongs to no open window and "main" holds a non-object; at exit "other" is
  // kept and "main" is replaced.
  write_file(R"({"other": {"width": 400, "height": 300, "x": 1, "y": 2, "maximized": false,
                 "visible": false, "decorated": true, "fullscreen": false}, "main": 7})");
  auto plugin = window_state_plugin();
  start_and_create(plugin);
  fake.backend->windows["main"].geometry = {10, 20, 1000, 700, true, true, true, false};
  plugin.on_window_closing(fake.app, "main");
  // With main gone by exit, its saved geometry can only come from what on_window_closing captured.
  fake.backend->windows.erase("main");
  fake.backend->windows["late"].geometry = {5, 6, 500, 600};  // still open at exit
  plugin.on_exit(fake.app);

  // Keys come out in name order, indented by two spaces, with a final newline.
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
  // A new fake app and plugin make the second run share nothing with the first but the file.
  auto again = window_state_plugin();
  ASSERT_TRUE(again.initialize(next.app, Json()));
  next.backend->windows["main"].geometry = CONFIGURED;
  again.on_window_created(next.app, "main");
  EXPECT_EQ(text(next.backend->windows["main"].geometry),
            text({10, 20, 1000, 700, true, true, true, false}));
}

TEST_F(WindowState, SavedSizesUpToTheBoundAreRestored) {
  struct Case {
    std::string size;
    std::string restored;
  };
  // Width and height are each accepted from 1 to 100000; a 0 or 100001 in either rejects the whole
  // entry, so the position is not applied either.
  for (auto& [size, restored] : std::vector<Case>{
           {R"("width": 100000, "height": 100000)", "100000x100000+100+50"},
           {R"("width": 1, "height": 1)", "1x1+100+50"},
           {R"("width": 100001, "height": 700)", text(CONFIGURED)},
           {R"("width": 900, "height": 100001)", text(CONFIGURED)},
           {R"("width": 0, "height": 700)", text(CONFIGURED)},
           {R"("width": 900, "height": 0)", text(CONFIGURED)},
       }) {
    write_file(main_entry(size, R"("x": 100, "y": 50)"));
    auto plugin = window_state_plugin();
    EXPECT_EQ(start_and_create(plugin), restored) << size;
  }
}

TEST_F(WindowState, PositionTouchingAMonitorEdgeIsOnNoMonitor) {
  // The monitor is 1920 x 1080 at 0,0; the window 900 x 700. Touching an edge from outside is
  // not being on the monitor; one pixel over is.
  struct Case {
    int x, y;
    bool restored;
  };
  // On the 1920 by 1080 monitor, x 1920 puts the left edge on the right border, an overlap of 0; x
  // 1919 overlaps by 1 pixel. Likewise x -900 ends at 0 and y 1080 or -700 touches from below or
  // above.
  for (auto [x, y, restored] : std::vector<Case>{
           {1920, 50, false},
           {1919, 50, true},
           {-900, 50, false},
           {-899, 50, true},
           {100, 1080, false},
           {100, 1079, true},
           {100, -700, false},
           {100, -699, true},
       }) {
    write_file(main_entry(R"("width": 900, "height": 700)",
                          "\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y)));
    auto plugin = window_state_plugin();
    // A rejected position still restores the size.
    auto expected = restored ? text({x, y, 900, 700}) : text({0, 0, 900, 700});
    EXPECT_EQ(start_and_create(plugin), expected) << x << "," << y;
  }
}

TEST_F(WindowState, NoPositionIsSavedOrRestoredWhereTheToolkitCannotKnowIt) {
  // With positions unknown, the plugin applies only the size and writes no x or y.
  fake.backend->positions_known = false;
  write_file(main_entry());
  auto plugin = window_state_plugin();
  // The size comes back, the position stays the toolkit's.
  EXPECT_EQ(start_and_create(plugin), text({0, 0, 900, 700}));

  fake.backend->windows["main"].geometry = {0, 0, 1000, 750};  // what Wayland reports
  plugin.on_exit(fake.app);
  EXPECT_EQ(read_file(), R"({
  "main": {
    "width": 1000,
    "height": 750,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
}
)");

  // Read back where positions are known, the size is restored and the window is not moved.
  auto next = make_fake_app();
  auto again = window_state_plugin();
  ASSERT_TRUE(again.initialize(next.app, Json()));
  // An entry with neither x nor y is accepted and leaves the window at 30,40; an entry with only
  // one of them is rejected as a whole.
  next.backend->windows["main"].geometry = {30, 40, 1280, 832};
  again.on_window_created(next.app, "main");
  EXPECT_EQ(text(next.backend->windows["main"].geometry), text({30, 40, 1000, 750}));
}

TEST_F(WindowState, ATiledWindowIsNotSavedAsMaximized) {
  struct Case {
    bool maximized, tiled, saved_maximized;
  };
  // A maximized window that is also tiled is saved as not maximized; its size and position are
  // saved either way.
  for (auto [maximized, tiled, saved_maximized] : std::vector<Case>{
           {true, false, true},
           {true, true, false},
           {false, true, false},
       }) {
    auto plugin = window_state_plugin();
    start_and_create(plugin);
    auto& geometry = fake.backend->windows["main"].geometry;
    geometry = {10, 20, 1000, 700};
    geometry.maximized = maximized;
    geometry.tiled = tiled;
    plugin.on_exit(fake.app);
    // The written file is read back through the same parser the plugin uses, so the flag is
    // checked as the next run would see it.
    auto saved = parse_window_state(read_file());
    ASSERT_TRUE(saved.contains("main"));
    EXPECT_EQ(saved["main"].geometry.maximized, saved_maximized) << maximized << tiled;
    EXPECT_EQ(text(saved["main"].geometry), text({10, 20, 1000, 700, saved_maximized}));
  }
}

// Where the window manager reports tiles as maximised too (a tiling Wayland compositor), a
// maximised window is one when it fills its monitor's work area, as far as the toolkit sees it.
TEST_F(WindowState, AMaximisedWindowThatMayBeATileIsSavedByWhatItFills) {
  struct Case {
    const char* what;
    MaximizedOrTile shown;
    bool saved_maximized;
  };
  // The cases bracket the rule: 1216 by 770 or 1276 by 772 on this 1280 by 800 monitor still count
  // as maximised, while a width of 851 or 638 or a height of 398 does not; with an empty monitor
  // rectangle the maximized flag is kept.
  const Rect monitor{0, 0, 1280, 800};
  for (const auto& [what, shown, saved_maximized] : std::vector<Case>{
           {"maximised, nothing else on screen", {1280, 800, monitor}, true},
           {"maximised under a bottom panel and a title bar", {1280, 726, monitor}, true},
           {"maximised beside a side panel", {1216, 770, monitor}, true},
           {"maximised on a second monitor", {1920, 1050, {1280, 0, 1920, 1080}}, true},
           {"a tile alone on its output, under a bar", {1276, 772, monitor}, true},
           {"a tile beside another", {638, 796, monitor}, false},
           {"a tile below another", {1276, 398, monitor}, false},
           {"a tile widened to two thirds", {851, 796, monitor}, false},
           {"a tile in a quarter", {638, 398, monitor}, false},
           {"monitor not known", {900, 600, {}}, true},
       }) {
    auto plugin = window_state_plugin();
    start_and_create(plugin);
    auto& geometry = fake.backend->windows["main"].geometry;
    geometry = {10, 20, 1000, 700};
    geometry.maximized = true;
    geometry.maximized_or_tile = shown;
    plugin.on_exit(fake.app);
    auto saved = parse_window_state(read_file());
    ASSERT_TRUE(saved.contains("main")) << what;
    EXPECT_EQ(text(saved["main"].geometry), text({10, 20, 1000, 700, saved_maximized})) << what;
  }
}

TEST_F(WindowState, AFifoInPlaceOfTheFileIsNotWaitedFor) {
  std::filesystem::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto plugin = window_state_plugin();
  // initialize runs on its own thread so that a read blocked on the FIFO cannot hang the test.
  auto started =
      std::async(std::launch::async, [&] { return plugin.initialize(fake.app, Json()); });
  bool returned = started.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!returned) {
    // Let a blocked reader go: a writer that comes and goes gives it an end of file.
    int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(started.get());
  ASSERT_TRUE(returned) << "reading the window state waited for a writer";
  fake.backend->windows["main"].geometry = CONFIGURED;
  plugin.on_window_created(fake.app, "main");
  // Nothing readable came from the FIFO, so the window keeps its configured geometry.
  EXPECT_EQ(text(fake.backend->windows["main"].geometry), text(CONFIGURED));
}

TEST_F(WindowState, CreatesTheDataFolderWhenMissing) {
  // Nothing has created the app's folder here, so on_exit must create it to write the file.
  auto plugin = window_state_plugin();
  start_and_create(plugin);
  plugin.on_exit(fake.app);
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace shell
