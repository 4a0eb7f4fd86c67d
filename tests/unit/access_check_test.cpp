/*
 * Tests check_access against a hand-built AccessTable and against a table built from one parsed
 * capability and the built-in manifests. The helpers compile label globs, wrap a parsed URI as a
 * RemoteCaller and assemble a table that has a local grant, a key with two grants, and a key that
 * is both allowed and denied. Each case feeds a command key, a window label, a web-view label and
 * a caller. It expects either a refusal with the fixed ACL message or a list of matching grants of
 * a given size.
 */
#include "shell/access_check.hpp"

#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "context/access_tables.hpp"

namespace shell {
namespace {

using tamrok_desktop::AccessTable;
using tamrok_desktop::CommandGrant;
using tamrok_desktop::LabelPattern;

std::vector<LabelPattern> patterns(std::initializer_list<const char*> globs) {
  std::vector<LabelPattern> out;
  // Every glob passed in must compile, since the compile result is dereferenced without a check.
  for (auto glob : globs) out.push_back(*LabelPattern::compile(glob));
  return out;
}

RemoteCaller remote(const char* url) {
  // The URI must parse, since the result of parse_uri is dereferenced without a check.
  return {boost::urls::url(*boost::urls::parse_uri(url))};
}

AccessTable table() {
  AccessTable table;
  table.allowed_commands["plugin:ocr|recognize"] = {
      CommandGrant{tamrok_desktop::LocalOrigin{}, patterns({"main"}), {}, std::nullopt}};
  // Two grants under one key: a remote one limited to window main, and a local one with no window
  // patterns that matches only through the web-view pattern view-?. The cases show that this
  // pattern admits view-1 but not view-10.
  table.allowed_commands["plugin:demo|run"] = {
      CommandGrant{tamrok_desktop::RemoteOrigin{"https://*.pay.test/*"},
                   patterns({"main"}),
                   {},
                   std::nullopt},
      CommandGrant{tamrok_desktop::LocalOrigin{}, {}, patterns({"view-?"}), std::nullopt}};
  // The blocked key copies the recognize grants and is also listed, with an empty list, among the
  // denied commands. Its refusal in the cases therefore shows that the denied entry wins over an
  // allowed one.
  table.allowed_commands["plugin:demo|blocked"] = table.allowed_commands["plugin:ocr|recognize"];
  table.denied_commands["plugin:demo|blocked"] = {};
  return table;
}

TEST(AccessCheck, DecidesByOriginKindLabelsAndDeniedFirst) {
  struct Case {
    const char* key;
    const char* window;
    const char* webview;
    Caller caller;
    std::size_t grants;  // 0: refused
  };
  std::vector<Case> cases{
      {"plugin:ocr|recognize", "main", "main", LocalCaller{}, 1},
      {"plugin:ocr|recognize", "other", "other", LocalCaller{}, 0},
      // The web-view label is matched only against web-view patterns.
      {"plugin:ocr|recognize", "main-2", "main", LocalCaller{}, 0},
      {"plugin:ocr|recognize", "main", "main", remote("https://app.example.test/"), 0},
      {"plugin:ocr|recognize", "main", "main", UnknownCaller{}, 0},
      {"plugin:ocr|other", "main", "main", LocalCaller{}, 0},
      {"plugin:opener|open_url", "main", "main", LocalCaller{}, 0},
      {"plugin:window|title", "main", "main", LocalCaller{}, 0},
      {"plugin:demo|blocked", "main", "main", LocalCaller{}, 0},  // denied beats allowed
      {"plugin:demo|run", "main", "x", remote("https://a.pay.test/checkout"), 1},
      {"plugin:demo|run", "main", "x", remote("https://pay.test/checkout"), 0},
      {"plugin:demo|run", "main", "x", remote("https://evil.test/a.pay.test/"), 0},
      {"plugin:demo|run", "main", "x", remote("http://a.pay.test/"), 0},
      {"plugin:demo|run", "main", "x", remote("https://a.pay.test:8443/"), 0},
      {"plugin:demo|run", "main", "x", LocalCaller{}, 0},
      {"plugin:demo|run", "w", "view-1", LocalCaller{}, 1},
      {"plugin:demo|run", "w", "view-10", LocalCaller{}, 0},
  };
  auto access = table();
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.window + " " + c.webview);
    // The request is given as key, window label, web-view label and caller, in that order.
    auto result = check_access(access, {c.key, c.window, c.webview, c.caller});
    if (c.grants == 0) {
      ASSERT_FALSE(result);
      // Every refusal, whatever its cause, carries this one text naming the key.
      EXPECT_EQ(result.error().text, std::string("Command ") + c.key + " not allowed by ACL");
    } else {
      ASSERT_TRUE(result);
      EXPECT_EQ(result->size(), c.grants);
    }
  }
}

TEST(AccessCheck, TheProductTableAdmitsOnlyRecognizeFromTheLocalMainWindow) {
  auto access = tamrok_desktop::build_access_table(
      tamrok_desktop::parse_capabilities(R"([{"identifier": "ocr", "local": true,
        "windows": ["main"], "permissions": ["ocr:allow-recognize"], "platforms": ["linux"]}])"),
      tamrok_desktop::build_manifests());
  EXPECT_TRUE(check_access(access, {"plugin:ocr|recognize", "main", "main", LocalCaller{}}));
  // The last key has a trailing space, so it is refused: the lookup is exact, with no trimming.
  for (auto key : {"plugin:window|title", "plugin:webview|print", "plugin:event|emit",
                   "plugin:path|join", "plugin:deep-link|get_current", "plugin:ocr|recognize "}) {
    EXPECT_FALSE(check_access(access, {key, "main", "main", LocalCaller{}})) << key;
  }
}

}  // namespace
}  // namespace shell
