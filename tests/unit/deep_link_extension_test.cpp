/*
 * Tests the deep-link extension. published initializes it with a configuration, listens for
 * open-URL events and passes arguments through the later-launch hook. The extension publishes, as
 * one JSON array in argument order, only the arguments whose scheme is in the configuration's
 * desktop.schemes list, matched without regard to case. The last test shows that launch links can
 * be read only after the extension has been initialized.
 */
#include <gtest/gtest.h>

#include "shell/extensions/deep_link.hpp"
#include "shell/extensions/single_instance.hpp"
#include "support/fake_backend.hpp"

namespace shell {
namespace {

using testing_support::make_fake_app;

// Hands `arguments` to the extension as a later launch would and answers the events it emitted.
std::vector<std::string> published(const Json& config, const std::vector<std::string>& arguments) {
  auto fake = make_fake_app();
  auto plugin = deep_link_plugin();
  EXPECT_TRUE(plugin.initialize(fake.app, config));
  std::vector<std::string> payloads;
  on_open_url(fake.app, [&](const Event& event) { payloads.push_back(event.payload); });
  // Acts as a later launch by passing its argument list to the hook kept in app state, which the
  // extension's initialize set up.
  app_state<SecondLaunchArgumentsHook>(fake.app).take(fake.app, arguments);
  return payloads;
}

TEST(DeepLinkExtension, PublishesTheLinksOfItsSchemesFromALaterLaunch) {
  auto config = Json::parse(R"({"desktop": {"schemes": ["mervalune-desk"]}})");
  // Flags, https links, plain files and text that is not a URL are skipped; the two scheme links,
  // in either case, become a single event.
  EXPECT_EQ(published(config, {"--flag", "mervalune-desk://signin?code=C&state=S",
                               "https://x.test/", "MERVALUNE-DESK://connect", "not a url"}),
            std::vector<std::string>{
                R"(["mervalune-desk://signin?code=C&state=S","MERVALUNE-DESK://connect"])"});
  EXPECT_TRUE(published(config, {"/some/file", "https://x.test/"}).empty());
}

TEST(DeepLinkExtension, SchemesComeFromItsConfiguration) {
  std::vector<std::string> arguments{"a://1", "b://2", "c://3"};
  EXPECT_EQ(published(Json::parse(R"({"desktop": {"schemes": ["a", 1, "B", null]}})"), arguments),
            std::vector<std::string>{R"(["a://1","b://2"])"});
  // A null configuration, a schemes value that is not an array, or a schemes list outside
  // "desktop" each leave no scheme, so nothing is published.
  for (auto config : {Json(), Json::parse(R"({"desktop": {"schemes": "a"}})"),
                      Json::parse(R"({"schemes": ["a"]})")}) {
    EXPECT_TRUE(published(config, arguments).empty()) << config.dump();
  }
}

TEST(DeepLinkExtension, LaunchLinksNeedTheExtension) {
  auto fake = make_fake_app();
  // Before initialize there is no deep-link state, which is different from an empty link list.
  EXPECT_FALSE(current_deep_links(fake.app).has_value());
  auto plugin = deep_link_plugin();
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  auto links = current_deep_links(fake.app);
  ASSERT_TRUE(links.has_value());
  EXPECT_FALSE(links->has_value());  // the test runner was not started with a link
}

}  // namespace
}  // namespace shell
