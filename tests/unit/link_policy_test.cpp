#include "src/link_policy.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

#include "shell/extensions/opener.hpp"
#include "shell/url.hpp"
#include "support/fake_backend.hpp"
#include "support/recording_opener.hpp"

namespace tamrok_desktop {
namespace {

boost::urls::url parse(std::string_view text) {
  auto parsed = shell::parse_web_url(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : boost::urls::url();
}

const boost::urls::url APP_URL = parse("https://app.example.test/");

TEST(IsInternalUrl, FollowsOriginThenListedHostsThenListedDomains) {
  struct Case {
    const char* url;
    bool internal;
  };
  const Case cases[] = {
      // the app URL's own origin
      {"https://app.example.test/", true},
      {"https://app.example.test/deep/path?q=1#section", true},
      {"https://user:secret@app.example.test/x", true},
      {"https://app.example.test:443/", true},
      {"https://APP.EXAMPLE.TEST/", true},
      {"http://app.example.test/", false},
      {"https://app.example.test:8443/", false},
      {"wss://app.example.test/", false},
      {"https://app.example.test./", false},
      {"https://x.app.example.test/", false},
      {"https://app.example.test.evil.test/", false},
      {"https://app.example.test@evil.test/", false},
      // listed hosts: exact, under any scheme or port
      {"https://checkout.stripe.com/c/pay", true},
      {"http://billing.stripe.com/", true},
      {"wss://js.stripe.com:8443/v3", true},
      {"https://API.MervaLune.com/", true},
      {"https://evil.test@appleid.apple.com/", true},
      {"custom://idmsa.apple.com/", true},
      {"https://checkout.stripe.com./", false},
      {"https://x.checkout.stripe.com/", false},
      {"https://checkout.stripe.com.evil.test/", false},
      {"https://evilcheckout.stripe.com/", false},
      {"https://stripe.com/", false},
      {"https://api.mervalune.com@evil.test/", false},
      // listed domains and every host under them
      {"https://stripecdn.com/", true},
      {"https://a.b.stripecdn.com:444/", true},
      {"http://m.stripe.network/", true},
      {"https://newassets.hcaptcha.com/captcha", true},
      {"https://is1-ssl.cdn-apple.com/", true},
      {"https://evilstripecdn.com/", false},
      {"https://stripecdn.com.evil.test/", false},
      {"https://stripecdn.com./", false},
      {"https://1.2.3.4.stripecdn.com/", true},
      {"https://1.2.3.4.stripecdn.com.evil.test/", false},
      {"https://hcaptcha.co/", false},
      // addresses
      {"https://[::1]/", false},
      {"http://127.0.0.1:47831/", false},
      // schemes without a host, or with opaque origins
      {"about:blank", false},
      {"about:srcdoc", false},
      {"data:text/html,<p>hi</p>", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"mailto:help@api.mervalune.com", false},
      {"tel:+15551234567", false},
      {"mervalune-desk://signin?code=a&state=b", false},
      {"blob:https://app.example.test/6f0c1d2e", true},
      {"blob:https://evil.test/6f0c1d2e", false},
      {"blob:null/6f0c1d2e", false},
  };
  for (auto& c : cases) EXPECT_EQ(is_internal_url(APP_URL, parse(c.url)), c.internal) << c.url;
}

TEST(IsInternalUrl, ComparesPortsAndIpv6HostsOfTheAppUrl) {
  auto app_url = parse("http://[::1]:47831/");
  EXPECT_TRUE(is_internal_url(app_url, parse("http://[0:0::1]:47831/page")));
  EXPECT_FALSE(is_internal_url(app_url, parse("http://[::1]/")));
  EXPECT_FALSE(is_internal_url(app_url, parse("http://[::2]:47831/")));
  auto loopback = parse("http://127.0.0.1:47831/");
  EXPECT_TRUE(is_internal_url(loopback, parse("http://127.0.0.1:47831/x")));
  EXPECT_FALSE(is_internal_url(loopback, parse("http://127.0.0.1:47832/")));
  EXPECT_FALSE(is_internal_url(loopback, parse("http://localhost:47831/")));
  // a host is an address only when all of it is one
  EXPECT_FALSE(is_internal_url(loopback, parse("http://127.0.0.1.evil.test:47831/")));
  EXPECT_FALSE(is_internal_url(parse("http://127.0.0.1/"), parse("http://127.0.0.1.evil.test/")));
  EXPECT_TRUE(is_internal_url(loopback, parse("http://2130706433:47831/")));
}

class LinkPolicy : public ::testing::Test {
 protected:
  void SetUp() override { opener.install(fake.app); }
  testing_support::FakeApp fake = testing_support::make_fake_app();
  testing_support::RecordingOpener opener;
};

// The calls made so far, sorted (detached handlers may log in any order). A last call for a
// sentinel URL bounds the wait: once it is logged, earlier calls have had their time too.
std::vector<std::string> calls_up_to(const testing_support::RecordingOpener& opener,
                                     const shell::ShellApp& app, std::size_t expected) {
  open_external(app, parse("https://sentinel.test/"));
  auto calls = opener.wait_for_calls(expected + 1);
  auto sentinel = std::ranges::find(calls, "1:https://sentinel.test/");
  EXPECT_NE(sentinel, calls.end());
  if (sentinel != calls.end()) calls.erase(sentinel);
  std::ranges::sort(calls);
  return calls;
}

TEST_F(LinkPolicy, OpenExternalHandsOnlyWebAndMailLinksToTheSystem) {
  for (auto url : {"tel:+15551234567", "file:///etc/passwd", "about:blank", "data:text/html,x",
                   "javascript:alert(1)", "ftp://files.test/", "mervalune-desk://signin",
                   "blob:https://app.example.test/1", "httpx://evil.test/"}) {
    open_external(fake.app, parse(url));
  }
  for (auto url : {"https://example.test/a?b=c#d", "http://example.test/", "mailto:help@x.test",
                   "HTTPS://Upper.test/"}) {
    open_external(fake.app, parse(url));
  }
  EXPECT_EQ(calls_up_to(opener, fake.app, 4),
            (std::vector<std::string>{"1:HTTPS://Upper.test/", "1:http://example.test/",
                                      "1:https://example.test/a?b=c#d", "1:mailto:help@x.test"}));
}

TEST_F(LinkPolicy, TheUrlReachesTheHandlerAsOneArgumentAndNoZombieIsLeft) {
  const char* hostile = "https://evil.test/a;b$(touch%20pwned)'c'&d=$HOME\"x\"#f";
  open_external(fake.app, parse(hostile));
  EXPECT_EQ(
      calls_up_to(opener, fake.app, 1),
      (std::vector<std::string>{"1:https://evil.test/a;b$(touch%20pwned)'c'&d=$HOME%22x%22#f"}));
  // The handler was started detached: nothing is left for this process to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(LinkPolicy, NavigationStaysInsideOnlyForInternalUrls) {
  auto policy = navigation_policy(fake.app, APP_URL);
  EXPECT_TRUE(policy(parse("https://app.example.test/settings")));
  EXPECT_TRUE(policy(parse("https://checkout.stripe.com/pay")));
  EXPECT_FALSE(policy(parse("https://outside.test/page")));
  EXPECT_FALSE(policy(parse("mailto:help@mervalune.com")));
  EXPECT_FALSE(policy(parse("tel:+15551234567")));
  EXPECT_FALSE(policy(parse("about:blank")));
  EXPECT_EQ(
      calls_up_to(opener, fake.app, 2),
      (std::vector<std::string>{"1:https://outside.test/page", "1:mailto:help@mervalune.com"}));
  EXPECT_TRUE(fake.backend->log.empty());
}

TEST_F(LinkPolicy, NewWindowsAreAlwaysDeniedAndWebLinksOpenInTheSystem) {
  auto policy = new_window_policy(fake.app);
  shell::WindowFeatures features{1.0, 2.0, 300.0, 400.0};
  for (auto url : {"https://app.example.test/help", "https://outside.test/", "mailto:a@b.test",
                   "about:blank", "tel:+1", "javascript:void(0)"}) {
    EXPECT_EQ(policy(parse(url), features), shell::NewWindowResponse::Deny) << url;
  }
  EXPECT_EQ(calls_up_to(opener, fake.app, 3),
            (std::vector<std::string>{"1:https://app.example.test/help", "1:https://outside.test/",
                                      "1:mailto:a@b.test"}));
  EXPECT_TRUE(fake.backend->windows.empty());
}

TEST(OpenExternal, NeedsTheOpenerOnlyForTheSchemesItOpens) {
  auto fake = testing_support::make_fake_app();
  open_external(fake.app, parse("tel:+15551234567"));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto app = testing_support::make_fake_app();
        open_external(app.app, parse("https://outside.test/"));
      },
      ::testing::ExitedWithCode(101), "state\\(\\) called before manage\\(\\) for shell::Opener");
}

TEST(OpenUrlInSystem, FailsWhenTheProgramCannotStart) {
  auto fake = testing_support::make_fake_app();
  shell::manage_state<shell::Opener>(fake.app, shell::Opener{"/nonexistent/xdg-open"});
  EXPECT_FALSE(shell::open_url_in_system(fake.app, "https://outside.test/"));
}

TEST(DownloadPolicy, AllowsOnlyBlobsOfTheAppOrigin) {
  auto policy = download_policy(APP_URL);
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"blob:https://app.example.test/0b7c9f52-2f4e", true},
      {"blob:https://app.example.test:443/0b7c9f52", true},
      {"blob:https://evil.test/0b7c9f52", false},
      {"blob:http://app.example.test/0b7c9f52", false},
      {"blob:null/0b7c9f52", false},
      {"https://app.example.test/report.pdf", false},
      {"https://checkout.stripe.com/receipt.pdf", false},
      {"data:text/plain;base64,aGk=", false},
      {"file:///tmp/x", false},
  };
  for (auto& c : cases) {
    std::filesystem::path destination = "/tmp/Downloads/file";
    EXPECT_EQ(policy(shell::DownloadRequested{parse(c.url), destination}), c.allowed) << c.url;
    EXPECT_EQ(destination, "/tmp/Downloads/file") << c.url;
  }
  for (bool success : {true, false}) {
    EXPECT_TRUE(
        policy(shell::DownloadFinished{parse("https://evil.test/x"), std::nullopt, success}));
  }
}

}  // namespace
}  // namespace tamrok_desktop
