/*
 * Exercises the shell's application start-up against a fake backend. ShellRun bundles a fake
 * backend, a builder and an event record, and go() hands the backend and builder over to
 * run_app_on. Tests register recording plugins whose initialize hooks append to one shared event
 * list. Comparing that list with an expected one checks the order of menu building, plugin
 * initialisation and the setup hook. Further tests cover the builder's registration rules, the
 * invoke key, the state registry and window requests posted from other threads.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <thread>

#include "shell/builder.hpp"
#include "shell/window.hpp"
#include "src/focus.hpp"
#include "support/fake_backend.hpp"

namespace {

using testing_support::FakeBackend;

// Every plugin made from one Recorded appends to the same list in call order, so comparing with a
// list checks order as well as content.
struct Recorded {
  std::vector<std::string> events;
};

// initialize captures recorded by reference, so the Recorded must outlive the plugin. Each call
// logs "init <name> <config dump>" before it may fail, so a failing plugin still shows in the
// record. A plugin given no config logs null.
shell::ShellPlugin recording_plugin(std::string name, Recorded& recorded, bool fail = false) {
  shell::ShellPlugin plugin;
  plugin.name = name;
  plugin.initialize = [&recorded, name, fail](const shell::ShellApp&,
                                              const shell::Json& config) -> shell::Result<> {
    recorded.events.push_back("init " + name + " " + config.dump());
    if (fail) return shell::fail(name + " failed");
    return {};
  };
  return plugin;
}

// fake is read from backend before go() moves backend away, so tests can still configure and
// inspect the backend afterwards. Member order matters here, since fake is initialised from
// backend.
struct ShellRun {
  std::unique_ptr<FakeBackend> backend = std::make_unique<FakeBackend>();
  FakeBackend* fake = backend.get();
  shell::AppBuilder builder = shell::new_app_builder();
  Recorded recorded;

  // Single use: backend and builder are moved out, so both members are empty after the first call.
  shell::Result<> go() {
    return shell::run_app_on(std::move(backend), std::move(builder),
                             tamrok_desktop::build_app_context({}));
  }
};

// Expected order is the menu builder first, then each plugin's initialize in registration order,
// then the setup hook. Only deep-link receives a non-null config, taken from the default app
// context.
TEST(RunApp, InitialisesInOrderThenRunsSetupWhenReady) {
  ShellRun run;
  for (auto name : {"single-instance", "ocr", "opener", "window-state", "deep-link"}) {
    shell::register_plugin(run.builder, recording_plugin(name, run.recorded));
  }
  shell::set_menu_builder(run.builder, [&](const shell::ShellApp& app) {
    run.recorded.events.push_back("menu");
    return shell::default_menu_bar(app);
  });
  shell::set_setup_hook(run.builder, [&](const shell::ShellApp&) -> shell::Result<> {
    run.recorded.events.push_back("setup");
    return {};
  });
  // The backend goes with the application; look at it while the loop still runs.
  std::vector<std::string> backend_log;
  // Starts true, so the check below fails if on_exit never runs to overwrite it.
  bool window_made_by_shell = true;
  shell::ShellPlugin observer;
  observer.name = "observer";
  observer.on_exit = [&](const shell::ShellApp&) {
    backend_log = run.fake->log;
    window_made_by_shell = !run.fake->windows.empty();
  };
  shell::register_plugin(run.builder, std::move(observer));
  ASSERT_TRUE(run.go());
  EXPECT_EQ(run.recorded.events,
            (std::vector<std::string>{
                "menu", "init single-instance null", "init ocr null", "init opener null",
                "init window-state null",
                R"(init deep-link {"desktop":{"schemes":["mervalune-desk"]}})", "setup"}));
  // The backend sees start, then the menu install, then the loop, with no window creation in
  // between.
  EXPECT_EQ(backend_log, (std::vector<std::string>{"start", "install_menu", "run"}));
  // The one window entry is not created by the shell: setup does that.
  EXPECT_FALSE(window_made_by_shell);
}

// The menu builder runs before any plugin's initialize, so its error leaves the record empty and
// is returned with its text unchanged.
TEST(RunApp, MenuBuilderErrorStopsBeforeAnyExtension) {
  ShellRun run;
  shell::register_plugin(run.builder, recording_plugin("ocr", run.recorded));
  shell::set_menu_builder(run.builder, [](const shell::ShellApp&) -> shell::Result<shell::Menu> {
    return shell::fail("no menu today");
  });
  auto result = run.go();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "no menu today");
  EXPECT_TRUE(run.recorded.events.empty());
}

// Initialisation stops at the first failing plugin. c is never called, and b's own text is the
// returned error.
TEST(RunApp, FirstExtensionErrorEndsTheBuild) {
  ShellRun run;
  shell::register_plugin(run.builder, recording_plugin("a", run.recorded));
  shell::register_plugin(run.builder, recording_plugin("b", run.recorded, true));
  shell::register_plugin(run.builder, recording_plugin("c", run.recorded));
  auto result = run.go();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "b failed");
  EXPECT_EQ(run.recorded.events, (std::vector<std::string>{"init a null", "init b null"}));
}

// go() runs on a fresh thread and is refused before any plugin runs. The optional shows that the
// thread did finish and store a result.
TEST(RunApp, RefusesAnyThreadButTheProcesssMainThread) {
  ShellRun run;
  shell::register_plugin(run.builder, recording_plugin("ocr", run.recorded));
  std::optional<shell::Result<>> result;
  std::thread([&] { result = run.go(); }).join();
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().text, "the event loop must be created on the main thread");
  EXPECT_TRUE(run.recorded.events.empty());
}

// fail_start makes the fake backend's start step fail, and that failure's text is what run_app_on
// returns.
TEST(RunApp, NoDisplayEndsTheBuild) {
  ShellRun run;
  run.fake->fail_start = true;
  auto result = run.go();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "no display");
}

// A failing setup hook does not return an error; it ends the process with code 101, wrapping the
// hook's text in two prefixes. EXPECT_EXIT runs the block in a child process.
TEST(RunAppDeathTest, SetupErrorIsFatal) {
  EXPECT_EXIT(
      {
        ShellRun run;
        shell::set_setup_hook(run.builder, [](const shell::ShellApp&) -> shell::Result<> {
          return shell::fail("boom");
        });
        (void)run.go();
      },
      ::testing::ExitedWithCode(101),
      "Failed to setup app: error encountered during setup hook: boom");
}

// Registering a name again drops the earlier entry and appends the new one, so the order follows
// the last registration: a, b, c, a gives b, c, a.
TEST(AppBuilder, SameNameReplacesAndMovesToTheEnd) {
  auto builder = shell::new_app_builder();
  Recorded recorded;
  for (auto name : {"a", "b", "c", "a"}) {
    shell::register_plugin(builder, recording_plugin(name, recorded));
  }
  std::vector<std::string> names;
  for (auto& plugin : builder.plugins) names.push_back(plugin.name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "a"}));
}

// Each builder gets its own 20-character key, and matching needs that exact text, so an empty
// string never matches. The name core is refused for a plugin, while another name is accepted even
// with a null second argument.
TEST(AppBuilder, MakesAFreshInvokeKeyAndReservesShellNames) {
  auto first = shell::new_app_builder();
  auto second = shell::new_app_builder();
  EXPECT_EQ(first.invoke_key.text.size(), 20u);
  EXPECT_NE(first.invoke_key.text, second.invoke_key.text);
  EXPECT_TRUE(shell::invoke_key_matches(first.invoke_key, first.invoke_key.text));
  EXPECT_FALSE(shell::invoke_key_matches(first.invoke_key, second.invoke_key.text));
  EXPECT_FALSE(shell::invoke_key_matches(first.invoke_key, ""));
  EXPECT_FALSE(shell::new_plugin("core", nullptr));
  EXPECT_TRUE(shell::new_plugin("ocr", nullptr));
}

TEST(Z85, EncodesTheReferenceVector) {
  const std::uint8_t bytes[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(shell::z85_encode(bytes), "HelloWorld");
}

// Keys that differ at the start, middle or end, or are one character shorter or longer, are all
// refused. This shows the comparison spans the whole length and is not a prefix match.
TEST(InvokeKey, MatchesOnlyTheWholeKey) {
  const shell::InvokeKey key{"0123456789abcdefghij"};
  struct Case {
    std::string_view presented;
    bool matches;
  };
  for (auto c : std::initializer_list<Case>{
           {"0123456789abcdefghij", true},
           {"X123456789abcdefghij", false},  // only the first character differs
           {"0123456789Xbcdefghij", false},  // only a middle one
           {"0123456789abcdefghiX", false},  // only the last one
           {"0123456789abcdefghi", false},
           {"0123456789abcdefghijk", false},
           {"", false},
       }) {
    EXPECT_EQ(shell::invoke_key_matches(key, c.presented), c.matches) << c.presented;
  }
}

// Never passed to manage_state, so looking it up has to fail.
struct Unregistered {};

// Looking up an unregistered type ends the process with code 101. The message regex escapes the
// parentheses and expects the type's name including its anonymous namespace.
TEST(StateRegistryDeathTest, LookupBeforeManageIsFatal) {
  auto fake = testing_support::make_fake_app();
  EXPECT_EXIT(shell::app_state<Unregistered>(fake.app), ::testing::ExitedWithCode(101),
              "state\\(\\) called before manage\\(\\) for \\(anonymous namespace\\)::Unregistered");
}

// A second manage_state for the same type returns false and keeps the first value.
TEST(StateRegistry, FirstRegistrationStays) {
  auto fake = testing_support::make_fake_app();
  EXPECT_TRUE(shell::manage_state<int>(fake.app, 1));
  EXPECT_FALSE(shell::manage_state<int>(fake.app, 2));
  EXPECT_EQ(shell::app_state<int>(fake.app), 1);
}

// The first configured window is built from its settings. The fake records its start URL as the
// app URL with no page path added, and the window ends up shown.
TEST(Windows, IndexPageIsTheAppUrlItself) {
  auto fake = testing_support::make_fake_app();
  auto settings = shell::app_config(fake.app).windows.front();
  auto builder = shell::window_builder_from_settings(fake.app, settings);
  ASSERT_TRUE(builder);
  ASSERT_TRUE(shell::build_window(fake.app, std::move(*builder)));
  EXPECT_EQ(fake.backend->windows.at("main").start_url, "https://app.example.test/");
  EXPECT_TRUE(fake.backend->windows.at("main").shown);
}

// focus_main_window called off the main thread runs nothing directly. It posts three requests,
// which run in order only when this thread drains the fake's queue.
TEST(Windows, RequestsFromAnotherThreadArePostedInOrder) {
  auto fake = testing_support::make_fake_app();
  // operator[] creates an empty entry, so a main window exists for the requests to act on.
  fake.backend->windows["main"];
  std::thread([&] { tamrok_desktop::focus_main_window(fake.app); }).join();
  EXPECT_TRUE(fake.backend->log.empty());
  EXPECT_EQ(fake.backend->posted_count(), 3u);
  fake.backend->run_posted();
  EXPECT_EQ(fake.backend->log,
            (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
}

}  // namespace
