#include "shell/url.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

namespace {

boost::urls::url parse(std::string_view text) {
  auto parsed = boost::urls::parse_uri_reference(text);
  EXPECT_TRUE(parsed) << text;
  return boost::urls::url(*parsed);
}

TEST(UrlOrigin, DefaultPortsCaseAndUserInfoDoNotMatter) {
  auto app = shell::url_origin(parse("https://app.example.test/"));
  for (auto same : {"https://app.example.test:443/x?q#f", "HTTPS://APP.Example.TEST/",
                    "https://user:pw@app.example.test/", "https://app.example.test:/"}) {
    EXPECT_EQ(shell::url_origin(parse(same)), app) << same;
  }
  for (auto other : {"http://app.example.test/", "https://app.example.test:8443/",
                     "wss://app.example.test/", "https://app.example.test./"}) {
    EXPECT_NE(shell::url_origin(parse(other)), app) << other;
  }
  EXPECT_EQ(shell::url_origin(parse("http://127.0.0.1:80/")).tuple->port, std::nullopt);
  EXPECT_EQ(shell::url_origin(parse("http://127.0.0.1:47831/")).tuple->port, 47831);
}

TEST(UrlOrigin, BlobTakesTheWrappedOrigin) {
  auto app = shell::url_origin(parse("https://app.example.test/"));
  EXPECT_EQ(shell::url_origin(parse("blob:https://app.example.test/5f1c-uuid")), app);
  EXPECT_NE(shell::url_origin(parse("blob:https://evil.example/5f1c-uuid")), app);
  EXPECT_FALSE(shell::url_origin(parse("blob:null/5f1c-uuid")).tuple);
  EXPECT_FALSE(shell::url_origin(parse("blob:blob:https://app.example.test/x")).tuple);
  EXPECT_FALSE(shell::url_origin(parse("blob:data:text/plain,x")).tuple);
}

TEST(UrlOrigin, OpaqueOriginsEqualNothing) {
  for (auto text : {"about:blank", "data:text/html,hi", "file:///etc/passwd", "mailto:a@b.test",
                    "javascript:alert(1)", "custom://app.example.test/", "https://%2f/"}) {
    auto origin = shell::url_origin(parse(text));
    EXPECT_FALSE(origin.tuple) << text;
    EXPECT_NE(origin, origin) << text;
  }
}

TEST(UrlHost, SerialisedAsTheUrlStandardDoes) {
  struct Case {
    const char* url;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"https://API.MervaLune.com/", "api.mervalune.com"},
      {"https://api%2Emervalune.com/", "api.mervalune.com"},
      {"https://[0:0::1]:8080/", "[::1]"},
      {"http://127.0.0.1/", "127.0.0.1"},
      {"https://user@host.test./", "host.test."},
      {"custom://MiXeD/", "MiXeD"},
      {"file:///tmp/x", ""},
      {"about:blank", std::nullopt},
      {"mailto:someone@api.mervalune.com", std::nullopt},
      {"data:text/plain,x", std::nullopt},
      {"https://evil.test%2f.stripecdn.com/", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(shell::url_host(parse(c.url)), c.host) << c.url;
}

TEST(QueryPairs, FormDecodesInOrder) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(shell::query_pairs(parse("x://h/?a=1&b=two+words&c=%7E%2B&&d&=e&a=2")),
            (Pairs{{"a", "1"}, {"b", "two words"}, {"c", "~+"}, {"d", ""}, {"", "e"}, {"a", "2"}}));
  EXPECT_TRUE(shell::query_pairs(parse("x://h/")).empty());
  EXPECT_TRUE(shell::query_pairs(parse("x://h/?")).empty());
}

TEST(AppendQueryPair, FormEncodesAndRoundTrips) {
  EXPECT_EQ(shell::form_encode("aZ09*-._ ~+&=/é"), "aZ09*-._+%7E%2B%26%3D%2F%C3%A9");
  auto url = parse("https://app.example.test/signin/desk/redeem");
  shell::append_query_pair(url, "code", "a b~c");
  shell::append_query_pair(url, "state", "x&y=z");
  EXPECT_EQ(url.buffer(),
            "https://app.example.test/signin/desk/redeem?code=a+b%7Ec&state=x%26y%3Dz");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(shell::query_pairs(url), (Pairs{{"code", "a b~c"}, {"state", "x&y=z"}}));
}

TEST(UrlJoin, ResolvesAgainstTheBase) {
  auto base = parse("https://app.example.test/some/page?q=1#f");
  EXPECT_EQ(shell::url_join(base, "/signin/desk/redeem")->buffer(),
            "https://app.example.test/signin/desk/redeem");
  EXPECT_EQ(shell::url_join(base, "other")->buffer(), "https://app.example.test/some/other");
  EXPECT_EQ(shell::url_join(base, "https://x.test/a")->buffer(), "https://x.test/a");
  EXPECT_FALSE(shell::url_join(parse("/relative"), "x"));
  EXPECT_FALSE(shell::url_join(base, "http://[bad"));
}

}  // namespace

namespace {

TEST(ParseWebUrl, EscapesWhatTheEngineLeavesButRfc3986Forbids) {
  struct Case {
    const char* text;
    const char* parsed;  // nullptr: not a URL
  };
  const Case cases[] = {
      {"https://app.example.test/a?b=1", "https://app.example.test/a?b=1"},
      {"https://x.test/a|b^c?q={1}&r=`x`#h#i",
       "https://x.test/a%7Cb%5Ec?q=%7B1%7D&r=%60x%60#h%23i"},
      {"https://x.test/%zz%4", "https://x.test/%25zz%254"},
      {"http://[::1]:8080/[x]", "http://[::1]:8080/%5Bx%5D"},
      {"https://user@x.test", "https://user@x.test"},
      {"mailto:a@b.test?subject=hi there", "mailto:a@b.test?subject=hi%20there"},
      {"blob:https://app.example.test/9c1e", "blob:https://app.example.test/9c1e"},
      {"data:text/html,<b>x</b>", "data:text/html,%3Cb%3Ex%3C/b%3E"},
      {"no scheme here", nullptr},
      {"https://bad host/", nullptr},
      {"", nullptr},
  };
  for (auto& c : cases) {
    auto url = shell::parse_web_url(c.text);
    EXPECT_EQ(url.has_value(), c.parsed != nullptr) << c.text;
    if (url && c.parsed) {
      EXPECT_EQ(url->buffer(), c.parsed);
    }
  }
}

}  // namespace
