/*
 * Tests how a deep link becomes a navigation of the main window. handle_deep_links takes each link
 * whose scheme is configured and validates its host, path and query. It then rebuilds a target on
 * the app's origin, with code before state or error before state, and logs unminimize, show, focus
 * and navigate against the fake backend. Rejected links, a missing main window or an empty scheme
 * list leave the log empty. deep_link_listener feeds the same path from an event whose payload
 * must be a whole JSON array of URL strings, and is_valid_token sets the characters and length a
 * code or state may have.
 */
#include "src/deep_links.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "support/fake_backend.hpp"

namespace tamrok_desktop {
namespace {

using testing_support::make_fake_app;

const std::vector<std::string> SCHEMES{"mervalune-desk"};
const std::string APP = "https://app.example.test";

boost::urls::url app_url() {
  return boost::urls::url("https://app.example.test/");
}

boost::urls::url parse(const std::string& text) {
  return boost::urls::url(text);
}

// The four backend calls logged for each accepted link, in this exact order.
std::vector<std::string> focus_then_navigate(const std::string& target) {
  return {"unminimize main", "show main", "focus main", "navigate main " + target};
}

TEST(DeepLinks, AcceptedLinksFocusThenNavigate) {
  struct Case {
    std::string link;
    std::string target;
    std::vector<std::string> schemes = SCHEMES;
  };
  const std::string redeem = APP + "/signin/desk/redeem?";
  const std::string methods = APP + "/account/sign-in-methods?";
  const std::string token200(200, 'x');
  // Names and values are percent-decoded ("st%61te" becomes state, "%2D" becomes '-') and '~' is
  // written back as %7E. Empty and unknown parameters, the fragment, the user info and the port
  // are all dropped. A 200-character state is accepted.
  for (const auto& [link, target, schemes] : std::vector<Case>{
           {"mervalune-desk://signin?state=S&code=C", redeem + "code=C&state=S"},
           {"mervalune-desk://signin/?error=cancelled&state=S", redeem + "error=cancelled&state=S"},
           {"mervalune-desk://signin?error=failed&state=S", redeem + "error=failed&state=S"},
           {"mervalune-desk://connect?code=C&state=S", methods + "code=C&state=S"},
           {"mervalune-desk://signin?state=" + token200 + "&code=C",
            redeem + "code=C&state=" + token200},
           {"mervalune-desk://signin?st%61te=ab%2D1&code=C", redeem + "code=C&state=ab-1"},
           {"mervalune-desk://signin?state=a~b&code=c~d", redeem + "code=c%7Ed&state=a%7Eb"},
           {"mervalune-desk://signin?foo=1&&state=S&&code=C&", redeem + "code=C&state=S"},
           {"mervalune-desk://signin?code=C&state=S#frag", redeem + "code=C&state=S"},
           {"MERVALUNE-DESK://signin?code=C&state=S", redeem + "code=C&state=S"},
           {"mervalune-desk://user@signin:99?code=C&state=S", redeem + "code=C&state=S"},
           {"mervalune-desk://signin?code=C&state=S&#", redeem + "code=C&state=S"},
           // a scheme is matched without regard to case, as the deep-link extension matches it
           {"mervalune-desk://signin?code=C&state=S",
            redeem + "code=C&state=S",
            {"Mervalune-Desk"}},
       }) {
    auto fake = make_fake_app();
    // Creates a main window in the fake backend; without it handle_deep_links does nothing, as
    // NothingWithoutSchemesOrWindow shows.
    fake.backend->windows["main"];
    handle_deep_links(fake.app, app_url(), schemes, {parse(link)});
    EXPECT_EQ(fake.backend->log, focus_then_navigate(target)) << link;
  }
}

TEST(DeepLinks, RejectedLinksLeaveTheWindowAlone) {
  const std::string token201(201, 'x');
  // Each link is refused on its own: error with connect or alongside code, an error value other
  // than "cancelled" or "failed" in that exact case, a missing or empty value, a 201-character
  // token, '+', spaces or non-ASCII bytes, any repeated name (even one spelled with an escape),
  // extra path segments, a host in another case or spelled with an escape, another scheme, no
  // authority, or parameters only in the fragment.
  for (const std::string& link : std::vector<std::string>{
           "mervalune-desk://connect?error=failed&state=S",
           "mervalune-desk://signin?code=C&error=failed&state=S",
           "mervalune-desk://signin?state=S",
           "mervalune-desk://signin?error=Cancelled&state=S",
           "mervalune-desk://signin?error=other&state=S",
           "mervalune-desk://signin?code=C",
           "mervalune-desk://signin?code=C&state=",
           "mervalune-desk://signin?code&state=S",
           "mervalune-desk://signin?code=C&state=" + token201,
           "mervalune-desk://signin?code=" + token201 + "&state=S",
           "mervalune-desk://signin?code=C&state=a+b",
           "mervalune-desk://signin?code=C&state=%C3%A9",
           "mervalune-desk://signin?code=C&state=a%20b",
           "mervalune-desk://signin?state=A&state=A&code=C",
           "mervalune-desk://signin?code=1&code=1&state=S",
           "mervalune-desk://signin?error=failed&error=failed&state=S",
           "mervalune-desk://signin?code=C&st%61te=S&state=S",
           "mervalune-desk://signin/x?code=C&state=S",
           "mervalune-desk://signin//?code=C&state=S",
           "mervalune-desk://SIGNIN?code=C&state=S",
           "mervalune-desk://sign-in?code=C&state=S",
           "mervalune-desk://sign%69n?code=C&state=S",
           "https://signin?code=C&state=S",
           "mervalune-desk:signin?code=C&state=S",
           "mervalune-desk:///?code=C&state=S",
           "mervalune-desk://signin?#",
           "mervalune-desk://signin?#code=C&state=S",
           "mervalune-desk://signin?&#",
       }) {
    auto fake = make_fake_app();
    fake.backend->windows["main"];
    handle_deep_links(fake.app, app_url(), SCHEMES, {parse(link)});
    EXPECT_TRUE(fake.backend->log.empty()) << link;
  }
}

TEST(DeepLinks, TargetKeepsTheAppOriginOnly) {
  auto fake = make_fake_app();
  fake.backend->windows["main"];
  // The target keeps only the app's scheme, host and port; the app URL's path, query and fragment
  // are dropped.
  handle_deep_links(fake.app, parse("http://127.0.0.1:8080/app/?x=1#top"), SCHEMES,
                    {parse("mervalune-desk://signin?code=C&state=S")});
  EXPECT_EQ(fake.backend->log.back(),
            "navigate main http://127.0.0.1:8080/signin/desk/redeem?code=C&state=S");
}

TEST(DeepLinks, EachAcceptedLinkInOrderAndOthersSkipped) {
  auto fake = make_fake_app();
  fake.backend->windows["main"];
  // The middle link's code has '!', which is not a token character, so only it is skipped and the
  // others keep their order.
  handle_deep_links(fake.app, app_url(), SCHEMES,
                    {parse("mervalune-desk://signin?code=A&state=S"),
                     parse("mervalune-desk://signin?code=bad!&state=S"),
                     parse("mervalune-desk://connect?code=B&state=S")});
  auto first = focus_then_navigate(APP + "/signin/desk/redeem?code=A&state=S");
  auto second = focus_then_navigate(APP + "/account/sign-in-methods?code=B&state=S");
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(fake.backend->log, first);
}

TEST(DeepLinks, NothingWithoutSchemesOrWindow) {
  auto link = parse("mervalune-desk://signin?code=C&state=S");
  auto no_schemes = make_fake_app();
  no_schemes.backend->windows["main"];
  handle_deep_links(no_schemes.app, app_url(), {}, {link});
  EXPECT_TRUE(no_schemes.backend->log.empty());

  auto no_window = make_fake_app();
  handle_deep_links(no_window.app, app_url(), SCHEMES, {link});
  EXPECT_TRUE(no_window.backend->log.empty());
}

TEST(DeepLinks, ValidTokens) {
  EXPECT_TRUE(is_valid_token("AZaz09-._~"));
  // A token exactly MAX_TOKEN_LENGTH long passes and one character more fails; the empty string
  // fails too.
  EXPECT_TRUE(is_valid_token(std::string(MAX_TOKEN_LENGTH, 'a')));
  EXPECT_FALSE(is_valid_token(std::string(MAX_TOKEN_LENGTH + 1, 'a')));
  EXPECT_FALSE(is_valid_token(""));
  // Percent signs are refused even when they would encode a letter, and so is an embedded NUL,
  // which is why that string is built with an explicit length of 3.
  for (const std::string& bad : std::vector<std::string>{"a b", "a+b", "a%41", "a/b", "a=b",
                                                         "\xC3\xA9", std::string("a\0b", 3)}) {
    EXPECT_FALSE(is_valid_token(bad)) << bad;
  }
}

TEST(DeepLinks, ListenerTakesOnlyAWholeArrayOfUrlStrings) {
  struct Case {
    std::string payload;
    std::size_t navigations;
  };
  const std::string good = "\"mervalune-desk://signin?code=C&state=S\"";
  // Whitespace around the array is allowed, but trailing content, a second array, a bare string,
  // an object or truncated JSON navigates nothing. So does any element that is not an absolute URL
  // string, even when another element is good.
  for (const auto& [payload, navigations] : std::vector<Case>{
           {"[" + good + "]", 1},
           {" \n[" + good + ", " + good + "]\t ", 2},
           {"[]", 0},
           {"[" + good + ", \"not a url\"]", 0},
           {"[" + good + ", \"/relative\"]", 0},
           {"[" + good + ", 1]", 0},
           {"[" + good + "] x", 0},
           {"[" + good + "][]", 0},
           {good, 0},
           {"{\"url\": " + good + "}", 0},
           {"[" + good, 0},
           {"", 0},
       }) {
    auto fake = make_fake_app();
    fake.backend->windows["main"];
    // The listener is built with the same app URL and schemes as handle_deep_links and acts only
    // when the payload parses whole.
    auto listener = deep_link_listener(fake.app, app_url(), SCHEMES);
    listener(shell::Event{"deep-link://new-url", payload});
    // Only navigate entries are counted, since each accepted link also logs three window calls.
    auto count = std::ranges::count_if(
        fake.backend->log, [](const std::string& entry) { return entry.starts_with("navigate"); });
    EXPECT_EQ(static_cast<std::size_t>(count), navigations) << payload;
  }
}

}  // namespace
}  // namespace tamrok_desktop
