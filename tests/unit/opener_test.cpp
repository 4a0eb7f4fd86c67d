/*
 * Tests the opener extension. Initialising it registers an Opener in the app state and supplies a
 * link-click page script whose form depends on whether the access table allows the open-URL
 * command. Its open_url command is sent a mix of bodies, and a recording opener shows that only
 * the accepted URLs are opened.
 */
#include "shell/extensions/opener.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fake_backend.hpp"
#include "support/recording_opener.hpp"

namespace {

// Initialises the opener extension as the shell does and answers its page scripts.
std::vector<std::string> initialised_scripts(tamrok_desktop::AppContext context) {
  auto fake = testing_support::make_fake_app(std::move(context));
  fake.app.state().plugins.push_back(shell::opener_plugin());
  auto& plugin = fake.app.state().plugins.back();
  // initialize runs on the copy held in the app's plugin list, and page_scripts is read back from
  // that copy.
  EXPECT_TRUE(plugin.initialize(fake.app, nullptr));
  EXPECT_NE(shell::try_app_state<shell::Opener>(fake.app), nullptr);
  return plugin.page_scripts;
}

TEST(OpenerPlugin, ClickScriptCancelsNothingWhileTheCommandIsRefused) {
  auto refused = initialised_scripts(tamrok_desktop::build_app_context({}));
  EXPECT_EQ(refused, (std::vector<std::string>{shell::link_click_script(false)}));
  // With the command refused, the script returns before it cancels the click, as the inlined false
  // shows.
  EXPECT_NE(refused.front().find("if (!false) return;"), std::string::npos);

  auto context = tamrok_desktop::build_app_context({});
  // One entry under the command's name is enough to switch the script to link_click_script(true).
  context.access_table.allowed_commands[shell::OPEN_URL_COMMAND].push_back({});
  EXPECT_EQ(initialised_scripts(std::move(context)),
            (std::vector<std::string>{shell::link_click_script(true)}));
}

TEST(OpenerPlugin, OpenUrlCommandOpensOnlyLinkSchemes) {
  auto fake = testing_support::make_fake_app();
  testing_support::RecordingOpener opener;
  opener.install(fake.app);
  auto plugin = shell::opener_plugin();
  auto send = [&](shell::Json body) {
    std::optional<shell::CommandReply> reply;
    auto answerer = std::make_shared<shell::Answerer>([&](shell::CommandReply r) { reply = r; });
    shell::CommandRequest request{fake.app, "open_url", std::move(body), {}, "main",
                                  "main",   {},         answerer};
    EXPECT_TRUE(plugin.handle_command(std::move(request)));
    // If the answerer has not run when handle_command returns, the reply counts as a failure
    // reading "no answer".
    return reply.value_or(shell::CommandReply{false, "no answer"});
  };
  EXPECT_FALSE(send({{"url", "file:///etc/passwd"}}).ok);
  EXPECT_FALSE(send({{"url", 5}}).ok);
  EXPECT_FALSE(send(shell::Json::array()).ok);
  EXPECT_TRUE(send({{"url", "tel:+15551234567"}}).ok);
  EXPECT_TRUE(send({{"url", "https://outside.test/"}}).ok);
  // The opens may finish on another thread in any order, so the test waits for two calls and sorts
  // them. The file: URL and the malformed bodies never reach the opener.
  auto calls = opener.wait_for_calls(2);
  std::ranges::sort(calls);
  EXPECT_EQ(calls, (std::vector<std::string>{"1:https://outside.test/", "1:tel:+15551234567"}));
}

}  // namespace
