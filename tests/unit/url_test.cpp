/*
 * Tests the shell's URL helpers against the URL Standard's rules. Covered are origins, hosts,
 * form-style query pairs, query appending, joining, and parse_web_url's escaping of text that RFC
 * 3986 rejects. The local parse helper reads text with Boost.URL's reference parser. Some host
 * tests read the same text both through parse_web_url and through the library alone, and expect
 * the helpers to agree either way.
 */
#include "shell/url.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

namespace {

boost::urls::url parse(std::string_view text) {
  auto parsed = boost::urls::parse_uri_reference(text);
  // A parse failure is recorded but the result is still dereferenced, so each text given here must
  // parse.
  EXPECT_TRUE(parsed) << text;
  return boost::urls::url(*parsed);
}

TEST(UrlOrigin, DefaultPortsCaseAndUserInfoDoNotMatter) {
  auto app = shell::url_origin(parse("https://app.example.test/"));
  // Default ports, letter case and user info drop out, and an empty port counts as no port. A host
  // with a trailing dot is a different origin.
  for (auto same : {"https://app.example.test:443/x?q#f", "HTTPS://APP.Example.TEST/",
                    "https://user:pw@app.example.test/", "https://app.example.test:/"}) {
    EXPECT_EQ(shell::url_origin(parse(same)), app) << same;
  }
  for (auto other : {"http://app.example.test/", "https://app.example.test:8443/",
                     "wss://app.example.test/", "https://app.example.test./"}) {
    EXPECT_NE(shell::url_origin(parse(other)), app) << other;
  }
  // Port 80 is http's default, so the origin stores no port. Port 47831 is kept.
  EXPECT_EQ(shell::url_origin(parse("http://127.0.0.1:80/")).tuple->port, std::nullopt);
  EXPECT_EQ(shell::url_origin(parse("http://127.0.0.1:47831/")).tuple->port, 47831);
}

TEST(UrlOrigin, BlobTakesTheWrappedOrigin) {
  auto app = shell::url_origin(parse("https://app.example.test/"));
  EXPECT_EQ(shell::url_origin(parse("blob:https://app.example.test/5f1c-uuid")), app);
  EXPECT_NE(shell::url_origin(parse("blob:https://evil.example/5f1c-uuid")), app);
  // Only a blob wrapping a tuple origin takes that origin; null, nested blob and data give an
  // opaque origin.
  EXPECT_FALSE(shell::url_origin(parse("blob:null/5f1c-uuid")).tuple);
  EXPECT_FALSE(shell::url_origin(parse("blob:blob:https://app.example.test/x")).tuple);
  EXPECT_FALSE(shell::url_origin(parse("blob:data:text/plain,x")).tuple);
}

TEST(UrlOrigin, OpaqueOriginsEqualNothing) {
  for (auto text : {"about:blank", "data:text/html,hi", "file:///etc/passwd", "mailto:a@b.test",
                    "javascript:alert(1)", "custom://app.example.test/", "https://%2f/",
                    "http://a.test:65536/"}) {
    auto origin = shell::url_origin(parse(text));
    EXPECT_FALSE(origin.tuple) << text;
    // An opaque origin compares unequal even to itself.
    EXPECT_NE(origin, origin) << text;
  }
}

TEST(UrlHost, SerialisedAsTheUrlStandardDoes) {
  struct Case {
    const char* url;
    std::optional<std::string> host;
  };
  // Special schemes lowercase and percent-decode the host and compress IPv6; a custom scheme keeps
  // its host as written. file gives an empty host, and URLs with no authority give none. A host
  // that decodes to contain a slash gives none.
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

// A host is an IPv4 address only when the whole of it parses as one (the URL Standard's host
// parser): the library's own reading splits "127.0.0.1.evil.test" after the address, so each
// case is read both through parse_web_url and through the library alone.
TEST(UrlHost, IsAnAddressOnlyWhenTheWholeHostIsOne) {
  struct Case {
    const char* url;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port = std::nullopt;
  };
  const Case cases[] = {
      {"http://127.0.0.1.evil.test/", "127.0.0.1.evil.test"},
      {"https://1.2.3.4.stripecdn.com/", "1.2.3.4.stripecdn.com"},
      {"http://127.0.0.1.evil.test:8080/x?q#f", "127.0.0.1.evil.test", 8080},
      {"http://127.0.0.1.evil.test", "127.0.0.1.evil.test"},
      {"http://user@1.2.3.4.b/", "1.2.3.4.b"},
      {"http://1.2.3.4-a.test/", "1.2.3.4-a.test"},
      {"http://1.2.3.4x/", "1.2.3.4x"},
      {"http://127.0.0.1:47831/", "127.0.0.1", 47831},
      // a host ending in a number is an address in any of the forms the standard reads, or
      // invalid
      {"http://127.0.0.1./", "127.0.0.1"},
      {"http://1.2.3/", "1.2.0.3"},
      {"http://0x7F.1/", "127.0.0.1"},
      {"http://0177.0.0.1/", "127.0.0.1"},
      {"http://2130706433/", "127.0.0.1"},
      {"http://0x/", "0.0.0.0"},
      {"http://1.2.3.4.5/", std::nullopt},
      {"http://1.2.3.4.0/", std::nullopt},  // five parts, whatever the last one holds
      {"http://256.0.0.1/", std::nullopt},
      {"http://1.2.3.09/", std::nullopt},
      {"http://4294967296/", std::nullopt},
      {"http://0xffffffffff/", std::nullopt},
      {"http://evil.0x10/", std::nullopt},
      {"http://1..2/", std::nullopt},
      // other schemes keep their host as written
      {"custom://1.2.3.4.b/", "1.2.3.4.b"},
      {"custom://0x7f.1/", "0x7f.1"},
  };
  for (auto& c : cases) {
    auto web = shell::parse_web_url(c.url);
    ASSERT_TRUE(web) << c.url;
    auto library = boost::urls::parse_uri(c.url);
    ASSERT_TRUE(library) << c.url;
    // The same expectations are checked for both readings.
    for (auto& url : {*web, boost::urls::url(*library)}) {
      EXPECT_EQ(shell::url_host(url), c.host) << c.url;
      auto origin = shell::url_origin(url);
      // A custom scheme or a missing host must give an opaque origin; otherwise the tuple must
      // carry the expected host and port.
      if (!c.host || shell::url_scheme(url) == "custom") {
        EXPECT_FALSE(origin.tuple) << c.url;
      } else {
        ASSERT_TRUE(origin.tuple) << c.url;
        EXPECT_EQ(origin.tuple->host, *c.host) << c.url;
        EXPECT_EQ(origin.tuple->port, c.port) << c.url;
      }
    }
  }
  // A host that only begins with an address is its own origin, and wrapping it in blob keeps that
  // origin.
  EXPECT_NE(shell::url_origin(*shell::parse_web_url("http://127.0.0.1.evil.test/")),
            shell::url_origin(*shell::parse_web_url("http://127.0.0.1/")));
  EXPECT_EQ(shell::url_origin(*shell::parse_web_url("blob:http://127.0.0.1.evil.test/x")),
            shell::url_origin(*shell::parse_web_url("http://127.0.0.1.evil.test/")));
}

TEST(QueryPairs, FormDecodesInOrder) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // '+' decodes to a space and %2B to '+'. The empty segment between "&&" is skipped, "d" with no
  // '=' gives an empty value, and the repeated "a" stays in order.
  EXPECT_EQ(shell::query_pairs(parse("x://h/?a=1&b=two+words&c=%7E%2B&&d&=e&a=2")),
            (Pairs{{"a", "1"}, {"b", "two words"}, {"c", "~+"}, {"d", ""}, {"", "e"}, {"a", "2"}}));
  EXPECT_TRUE(shell::query_pairs(parse("x://h/")).empty());
  EXPECT_TRUE(shell::query_pairs(parse("x://h/?")).empty());
  // parse_web_url first escapes the stray '%' signs, so "%zz" becomes "%25zz", and decoding gives
  // back the literal "%zz".
  EXPECT_EQ(shell::query_pairs(*shell::parse_web_url("x://h/?a=%zz&b=%4")),
            (Pairs{{"a", "%zz"}, {"b", "%4"}}));
}

// The library's parameter view counts two parameters in the empty query of "?#" and reads past
// its end; the pairs come from the query text alone.
TEST(QueryPairs, AnEmptyQueryBeforeAFragmentHasNoPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Each query is empty or holds only '&' before the fragment.
  for (auto text :
       {"mervalune-desk://signin?#", "x://h?#a", "x://h/?#", "x://h?&#", "x://h?&&#&"}) {
    EXPECT_TRUE(shell::query_pairs(parse(text)).empty()) << text;
  }
  // Text after '#' is never read as pairs.
  EXPECT_EQ(shell::query_pairs(parse("x://h?a=1&#b=2")), (Pairs{{"a", "1"}}));
}

TEST(AppendQueryPair, FormEncodesAndRoundTrips) {
  // Letters, digits and "*-._" stay as they are and a space becomes '+'. Everything else is
  // percent-encoded byte by byte, including '~'.
  EXPECT_EQ(shell::form_encode("aZ09*-._ ~+&=/é"), "aZ09*-._+%7E%2B%26%3D%2F%C3%A9");
  auto url = parse("https://app.example.test/signin/desk/redeem");
  shell::append_query_pair(url, "code", "a b~c");
  shell::append_query_pair(url, "state", "x&y=z");
  EXPECT_EQ(url.buffer(),
            "https://app.example.test/signin/desk/redeem?code=a+b%7Ec&state=x%26y%3Dz");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Reading the appended query back gives the original values.
  EXPECT_EQ(shell::query_pairs(url), (Pairs{{"code", "a b~c"}, {"state", "x&y=z"}}));
}

TEST(UrlJoin, ResolvesAgainstTheBase) {
  auto base = parse("https://app.example.test/some/page?q=1#f");
  // An absolute path replaces the base path and drops its query and fragment. A relative one
  // replaces the last segment.
  EXPECT_EQ(shell::url_join(base, "/signin/desk/redeem")->buffer(),
            "https://app.example.test/signin/desk/redeem");
  EXPECT_EQ(shell::url_join(base, "other")->buffer(), "https://app.example.test/some/other");
  EXPECT_EQ(shell::url_join(base, "https://x.test/a")->buffer(), "https://x.test/a");
  // A relative base or an unparseable reference gives no result.
  EXPECT_FALSE(shell::url_join(parse("/relative"), "x"));
  EXPECT_FALSE(shell::url_join(base, "http://[bad"));
}

}  // namespace

namespace {

TEST(ParseWebUrl, EscapesWhatTheEngineLeavesButRfc3986Forbids) {
  struct Case {
    const char* text;
    // A case with nullptr expects parse_web_url to fail, and its buffer is not compared.
    const char* parsed;  // nullptr: not a URL
  };
  // Characters RFC 3986 forbids but browsers accept, such as '|', '^', braces, backquotes, a
  // second '#' and stray '%', are percent-escaped. Authorities with two '@', bad characters, a
  // broken escape or junk after the port are refused.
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
      {"http://127.0.0.1.evil.test:80/a|b", "http://127.0.0.1.evil.test:80/a%7Cb"},
      {"http://a@b@c/", nullptr},
      {"http://a<b/", nullptr},
      {"http://ok%41.test/", "http://ok%41.test/"},
      {"http://bad%4.test/", nullptr},
      {"http://h:80x/", nullptr},
      {"http://[::1]x/", nullptr},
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
