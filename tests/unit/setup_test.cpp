/*
 * Tests the desktop setup step against fake apps, each test using a private temporary
 * XDG_DATA_HOME. The checks cover the window setup() creates, the scripts and handlers on its
 * builder, and the zoom state loaded from the zoom file. They also cover the deep-link listener
 * setup registers and the error text of each failing step in order. The helpers for deep-link
 * schemes, JSON string entries and the page globals script are tested on their own.
 */
#include "src/setup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "shell/extensions/deep_link.hpp"
#include "src/zoom_state.hpp"
#include "support/fake_backend.hpp"

namespace tamrok_desktop {
namespace {

using nlohmann::json;

// Each test gets its own data folder, so no user's zoom file is read.
class Setup : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern names the created folder
  // afterwards. setenv with overwrite 1 replaces any value already set.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "setup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    data_home = pattern;
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  }
  void TearDown() override {
    // The window's handlers and the deep-link listener hold the application; let it go.
    for (auto& fake : apps) {
      fake.backend->windows.clear();
      fake.app.state().listeners.clear();
    }
    ::unsetenv("XDG_DATA_HOME");
    // Removes any zoom file a test wrote, so the next test starts with no stored zoom.
    std::filesystem::remove_all(data_home);
  }

  static AppContext context() { return build_app_context({}); }
  // A deque does not move existing elements on emplace_back, so references returned by earlier
  // calls stay valid as more apps are added.
  testing_support::FakeApp& make_app(AppContext context = build_app_context({})) {
    return apps.emplace_back(testing_support::make_fake_app(std::move(context)));
  }
  // Returns "success" when setup passes, so an unexpected pass shows as a text mismatch instead of
  // a call to error() on a success.
  std::string setup_error(AppContext context) {
    auto& fake = make_app(std::move(context));
    auto done = setup(fake.app);
    return done ? std::string("success") : done.error().text;
  }

  std::filesystem::path data_home;
  std::deque<testing_support::FakeApp> apps;
};

// Expected backend log: the window is created at the app URL, then shown, then zoomed to factor 1.
// The builder carries one top-frame script setting two page globals, plus all three handlers. A
// same-origin navigation and a blob download from the app origin both return true.
TEST_F(Setup, OpensTheMainWindowWithItsScriptRulesAndZoom) {
  auto& fake = make_app();
  ASSERT_TRUE(setup(fake.app));
  EXPECT_EQ(fake.backend->log, (std::vector<std::string>{"create main https://app.example.test/",
                                                         "shown main", "zoom main 1"}));
  const auto& builder = fake.backend->windows.at("main").builder;
  EXPECT_EQ(builder.settings.title, "Merva Lune");
  EXPECT_EQ(builder.top_frame_scripts,
            (std::vector<std::string>{
                "window.__TAMROK_SURFACE__ = 'desk';\n"
                "window.__TAMROK_DESK__ = {\"os\":\"linux\",\"version\":\"0.3.1\"};"}));
  ASSERT_TRUE(builder.on_navigation && builder.on_new_window && builder.on_download);
  EXPECT_TRUE(builder.on_navigation(boost::urls::url("https://app.example.test/x")));
  std::filesystem::path destination;
  EXPECT_TRUE(builder.on_download(
      shell::DownloadRequested{boost::urls::url("blob:https://app.example.test/1"), destination}));

  auto& zoom = shell::app_state<ZoomState>(fake.app);
  EXPECT_EQ(zoom.level, DEFAULT_ZOOM_INDEX);
  // A null result would mean setup installed a store of another kind than the file store.
  auto* store = dynamic_cast<FileZoomStore*>(zoom.store.get());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->path, data_home / "com.mervalune.desk" / "zoom.txt");
  // Setup only works out the path; reading an absent zoom file creates no folder.
  EXPECT_FALSE(std::filesystem::exists(store->path.parent_path()));  // nothing written yet

  EXPECT_EQ(fake.app.state().listeners.count(shell::DEEP_LINK_EVENT), 1u);
}

// Each row gives the file text, the factor expected in the log and the expected level. Text 1.3 is
// not used as-is: the window opens at 1.25, level 7. Unreadable or empty text falls back to factor
// 1 at level 5.
TEST_F(Setup, OpensAtTheStoredZoomFactor) {
  auto dir = data_home / "com.mervalune.desk";
  std::filesystem::create_directories(dir);
  for (auto [text, factor, level] :
       {std::tuple{"1.3", "1.25", 7u}, std::tuple{"abc", "1", 5u}, std::tuple{"", "1", 5u}}) {
    // The file is rewritten before each app, so each iteration reads only its own text.
    std::ofstream(dir / "zoom.txt") << text;
    auto& fake = make_app();
    ASSERT_TRUE(setup(fake.app)) << text;
    EXPECT_EQ(fake.backend->log.back(), std::string("zoom main ") + factor) << text;
    EXPECT_EQ(shell::app_state<ZoomState>(fake.app).level, level) << text;
  }
}

// With two entries of different labels, only the first becomes a web view window, so setup does
// not look for a fixed label.
TEST_F(Setup, OnlyTheFirstWindowEntryIsBuiltWhateverItsLabel) {
  auto context = Setup::context();
  context.config.windows.front().label = "first";
  context.config.windows.push_back(context.config.windows.front());
  context.config.windows.back().label = "second";
  auto& fake = make_app(std::move(context));
  ASSERT_TRUE(setup(fake.app));
  EXPECT_EQ(fake.backend->web_view_windows(), (std::vector<std::string>{"first"}));
}

// A frontendDist that is a folder, a file list or absent gets the same text; only an app URL
// passes.
TEST_F(Setup, FailsWithItsTextsInStepOrder) {
  const std::string frontend = "frontendDist must be the app URL (set by scripts/desktop)";
  auto directory = context();
  directory.config.frontend_dist = FrontendDirectory{"dist"};
  directory.config.windows.clear();  // the frontendDist test comes first
  EXPECT_EQ(setup_error(directory), frontend);

  auto files = context();
  files.config.frontend_dist = FrontendFiles{{"index.html", "app.js"}};
  EXPECT_EQ(setup_error(files), frontend);

  auto absent = context();
  absent.config.frontend_dist.reset();
  EXPECT_EQ(setup_error(absent), frontend);

  auto no_window = context();
  no_window.config.windows.clear();
  // With a valid frontendDist, an empty window list gets setup's own text.
  EXPECT_EQ(setup_error(no_window), "desktop.conf.json has no window");

  auto unlabelled = context();
  unlabelled.config.windows.front().label.clear();
  EXPECT_EQ(setup_error(unlabelled), "a window needs a label");  // the shell's own text
}

// A window that cannot be created fails with the backend's text. A window whose requests fail
// makes the zoom step fail, and then no deep-link listener is registered.
TEST_F(Setup, ReportsWindowAndZoomFailuresWithTheShellsTexts) {
  auto& not_built = make_app();
  not_built.backend->fail_create = true;
  EXPECT_EQ(setup(not_built.app).error().text, "cannot create the window");

  auto& not_zoomed = make_app();
  not_zoomed.backend->failing_windows.insert("main");
  EXPECT_EQ(setup(not_zoomed.app).error().text, "runtime error: window request failed");
  EXPECT_EQ(not_zoomed.app.state().listeners.count(shell::DEEP_LINK_EVENT), 0u);
}

// Only string elements of plugins["deep-link"]["desktop"]["schemes"] are kept, in order, with
// duplicates and empty strings kept too. Any other shape at any level gives an empty list.
TEST(DeepLinkSchemes, TakesTheStringsOfTheDesktopSchemesArray) {
  using Schemes = std::vector<std::string>;
  struct Case {
    const char* plugins;
    Schemes schemes;
  };
  const Case cases[] = {
      {R"({"deep-link":{"desktop":{"schemes":["mervalune-desk"]}}})", {"mervalune-desk"}},
      {R"({"deep-link":{"desktop":{"schemes":["a",1,"b",null,{},["c"],true]}}})", {"a", "b"}},
      {R"({"deep-link":{"desktop":{"schemes":["B","b","","b"]}}})", {"B", "b", "", "b"}},
      {R"({"deep-link":{"desktop":{"schemes":"mervalune-desk"}}})", {}},
      {R"({"deep-link":{"desktop":{}}})", {}},
      {R"({"deep-link":{"desktop":["schemes"]}})", {}},
      {R"({"deep-link":{"mobile":{"schemes":["a"]}}})", {}},
      {R"({"deep-link":"desktop"})", {}},
      {R"({"deep-link":null})", {}},
      {R"({"other":{"desktop":{"schemes":["a"]}}})", {}},
      {R"({})", {}},
  };
  for (auto& c : cases) {
    std::map<std::string, json> plugins;
    auto parsed = json::parse(c.plugins);
    // Copies the top-level members into the map type that deep_link_schemes takes.
    for (auto& [name, value] : parsed.items()) plugins.emplace(name, value);
    EXPECT_EQ(deep_link_schemes(plugins), c.schemes) << c.plugins;
  }
}

// Even when no scheme is found, setup still registers exactly one deep-link listener.
TEST_F(Setup, RegistersTheDeepLinkListenerWithoutSchemesToo) {
  for (auto* plugins : {R"({"deep-link":{"desktop":{"schemes":"x"}}})", R"({})"}) {
    auto context = Setup::context();
    context.config.plugins.clear();
    auto parsed = json::parse(plugins);
    for (auto& [name, value] : parsed.items()) context.config.plugins[name] = value;
    auto& fake = make_app(std::move(context));
    ASSERT_TRUE(setup(fake.app)) << plugins;
    EXPECT_EQ(fake.app.state().listeners.count(shell::DEEP_LINK_EVENT), 1u) << plugins;
  }
}

// Only a JSON string gives a value, the empty string included; numbers, booleans, null, arrays and
// objects give nullopt.
TEST(JsonStringEntry, GivesTextOnlyForStrings) {
  EXPECT_EQ(json_string_entry(json("mervalune-desk")), "mervalune-desk");
  EXPECT_EQ(json_string_entry(json("")), "");
  for (auto value : {json(1), json(1.5), json(true), json(nullptr), json::array({"a"}),
                     json::object({{"a", "b"}})}) {
    EXPECT_EQ(json_string_entry(value), std::nullopt) << value.dump();
  }
}

// The script is a fixed surface assignment, a newline, then the desk info as compact JSON with no
// spaces. The sizes pin this layout: 94 for linux and 92 for mac, which differ by the two extra
// characters of the os name. A quote inside the version is escaped as JSON and stays inside the
// string.
TEST(PageGlobalsScript, IsTheTwoAssignmentsWithCompactDeskInfo) {
  auto script = page_globals_script({"linux", "0.3.1"});
  EXPECT_EQ(script,
            "window.__TAMROK_SURFACE__ = 'desk';\n"
            "window.__TAMROK_DESK__ = {\"os\":\"linux\",\"version\":\"0.3.1\"};");
  EXPECT_EQ(script.size(), 94u);
  EXPECT_EQ(page_globals_script({"mac", "0.3.1"}).size(), 92u);
  EXPECT_EQ(page_globals_script({"linux", "1.0.0-rc.1+b\"5"}),
            "window.__TAMROK_SURFACE__ = 'desk';\n"
            "window.__TAMROK_DESK__ = {\"os\":\"linux\",\"version\":\"1.0.0-rc.1+b\\\"5\"};");
}

}  // namespace
}  // namespace tamrok_desktop
