/*
 * Tests how the shell's command bridge admits calls and hands them to extensions. Each Bridge
 * fixture gives a fake app the invoke key, the core plugins and a test "ocr" extension that
 * answers "recognize" with an empty JSON array and records each request it takes. Bridge::call
 * runs admit_call first and offer_call only when admission succeeds, as both call paths do. A
 * refusal's text therefore comes straight from admission, and an empty offered list shows that no
 * extension saw the call. The last test checks web_origin, the origin form that callers are
 * compared by.
 */
#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "shell/bridge.hpp"
#include "shell/core_plugins.hpp"
#include "support/fake_backend.hpp"

namespace shell {
namespace {

// The key stored in the app state; scheme_call presents it by default, so a call is keyed unless a
// test passes another string or std::nullopt.
const std::string KEY = "0123456789abcdefghij";

struct Bridge {
  testing_support::FakeApp fake = testing_support::make_fake_app();
  // Requests the ocr extension accepted, in arrival order; it stays empty whenever admission
  // refuses or the extension declines.
  std::vector<CommandRequest> offered;

  Bridge() {
    auto& state = fake.app.state();
    state.invoke_key = InvokeKey{KEY};
    state.plugins = core_plugins();
    ShellPlugin ocr;
    ocr.name = "ocr";
    // The handler captures this, so a Bridge must not be copied or moved after construction or
    // accepted requests would be recorded in the old object.
    ocr.handle_command = [this](CommandRequest request) {
      // Returning false declines the call; AnAdmittedCommandTheExtensionDeclinesIsNotFound shows
      // such a call answered with a "not found" text.
      if (request.command != "recognize") return false;
      // The reply is sent before the request is moved into offered, while it is still whole.
      reply_json(request, "[]");
      offered.push_back(std::move(request));
      return true;
    };
    state.plugins.push_back(std::move(ocr));
  }

  // A call as both paths make it: admitted first, then offered to its extension.
  CommandReply call(BridgeCall call) {
    // The answerer writes into this local by reference, so the test depends on the answer arriving
    // before call returns; otherwise the default reply is returned.
    CommandReply reply;
    auto answerer = std::make_shared<Answerer>([&](CommandReply r) { reply = std::move(r); });
    auto admission = admit_call(fake.app, call);
    if (!admission) {
      // A refusal is answered as not ok with the admission error text, which
      // RefusesBeforeAnyExtensionSeesTheCall compares word for word.
      answerer->answer({false, admission.error().text});
    } else {
      offer_call(fake.app, std::move(call), std::move(*admission), answerer);
    }
    return reply;
  }
};

// Builds a scheme-path call from the main window and webview with an empty body; by default it
// carries KEY and the app's bare origin.
BridgeCall scheme_call(std::string command, std::optional<std::string> key = KEY,
                       std::string origin = "https://app.example.test") {
  BridgeCall call;
  call.path = CallPath::Scheme;
  call.command = std::move(command);
  call.presented_key = std::move(key);
  call.caller_url = std::move(origin);
  call.window_label = "main";
  call.webview_label = "main";
  call.body = std::vector<std::uint8_t>{};
  return call;
}

// Reuses scheme_call and only switches the path, so for messages the third argument is the whole
// page URL, not just an origin.
BridgeCall message_call(std::string command, std::optional<std::string> key, std::string page) {
  auto call = scheme_call(std::move(command), std::move(key), std::move(page));
  call.path = CallPath::Message;
  return call;
}

// Accepts the same command from a scheme call, from a message sent by an app page with a path and
// query, and from an origin with an upper-case host and the explicit default port 443.
TEST(BridgeDispatch, AdmitsRecognizeFromTheAppPageOnBothPaths) {
  Bridge bridge;
  auto call = scheme_call("plugin:ocr|recognize");
  call.headers = {{"x-width", "2"}, {"x-height", "3"}};
  auto reply = bridge.call(std::move(call));
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_EQ(reply.text, "[]");
  ASSERT_EQ(bridge.offered.size(), 1u);
  EXPECT_EQ(bridge.offered[0].window_label, "main");
  EXPECT_EQ(bridge.offered[0].headers.at("x-width"), "2");
  // The accepted request arrives with exactly one grant attached.
  EXPECT_EQ(bridge.offered[0].grants.size(), 1u);

  EXPECT_TRUE(
      bridge.call(message_call("plugin:ocr|recognize", KEY, "https://app.example.test/board?x=1"))
          .ok);
  EXPECT_TRUE(
      bridge.call(scheme_call("plugin:ocr|recognize", KEY, "https://APP.example.test:443")).ok);
  // One accepted request per call, so all three calls reached the extension.
  EXPECT_EQ(bridge.offered.size(), 3u);
}

TEST(BridgeDispatch, RefusesBeforeAnyExtensionSeesTheCall) {
  struct Case {
    const char* name;
    BridgeCall call;
    std::string text;
  };
  // Both labels are moved to "second", so only the window differs from an accepted call.
  auto other_window = scheme_call("plugin:ocr|recognize");
  other_window.window_label = other_window.webview_label = "second";
  // A message without a key gets the access-table text rather than "Invalid invoke key", while a
  // forged key is refused as invalid. In "one byte over", the 11-character "plugin:ocr|" prefix
  // plus MAX_COMMAND_LENGTH - 10 characters gives a name one longer than the limit.
  std::vector<Case> cases{
      {"no key", scheme_call("plugin:ocr|recognize", std::nullopt), "Invalid invoke key"},
      {"wrong key", scheme_call("plugin:ocr|recognize", "0123456789abcdefghiX"),
       "Invalid invoke key"},
      {"short key", scheme_call("plugin:ocr|recognize", "0123"), "Invalid invoke key"},
      {"forged key in a message",
       message_call("plugin:ocr|recognize", "forged", "https://app.example.test/"),
       "Invalid invoke key"},
      {"message without key",
       message_call("plugin:ocr|recognize", std::nullopt, "https://app.example.test/"),
       "Command plugin:ocr|recognize not allowed by ACL"},
      {"other origin", scheme_call("plugin:ocr|recognize", KEY, "http://127.0.0.2:8080"),
       "Command plugin:ocr|recognize not allowed by ACL"},
      // Origins whose text begins with the app's are other origins all the same.
      {"other port", scheme_call("plugin:ocr|recognize", KEY, "https://app.example.test:8443"),
       "Command plugin:ocr|recognize not allowed by ACL"},
      {"host under the app's host",
       scheme_call("plugin:ocr|recognize", KEY, "https://app.example.test.evil.test"),
       "Command plugin:ocr|recognize not allowed by ACL"},
      {"page under the app's host",
       message_call("plugin:ocr|recognize", KEY, "https://app.example.test.evil.test/"),
       "Command plugin:ocr|recognize not allowed by ACL"},
      {"opaque origin", scheme_call("plugin:ocr|recognize", KEY, "null"),
       "Command plugin:ocr|recognize not allowed by ACL"},
      {"no origin", scheme_call("plugin:ocr|recognize", KEY, ""),
       "Command plugin:ocr|recognize not allowed by ACL"},
      {"message from a page of another origin",
       message_call("plugin:ocr|recognize", KEY, "https://pay.example.test/"),
       "Command plugin:ocr|recognize not allowed by ACL"},
      {"other window", other_window, "Command plugin:ocr|recognize not allowed by ACL"},
      {"other command", scheme_call("plugin:ocr|other"),
       "Command plugin:ocr|other not allowed by ACL"},
      {"opener", scheme_call("plugin:opener|open_url"),
       "Command plugin:opener|open_url not allowed by ACL"},
      {"core", scheme_call("plugin:window|title"),
       "Command plugin:window|title not allowed by ACL"},
      {"no prefix", scheme_call("hello"), "Command hello not found"},
      {"no bar", scheme_call("plugin:ocr"), "Command plugin:ocr not found"},
      {"empty", scheme_call(""), "Missing command"},
      {"huge", scheme_call("plugin:ocr|" + std::string(10'000'000, 'r')), "Command name too long"},
      {"one byte over the longest command",
       scheme_call("plugin:ocr|" + std::string(MAX_COMMAND_LENGTH - 10, 'r')),
       "Command name too long"},
  };
  for (auto& c : cases) {
    // A fresh Bridge per case, so offered starts empty and one case's requests cannot hide
    // another's.
    Bridge bridge;
    auto reply = bridge.call(std::move(c.call));
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.text, c.text) << c.name;
    EXPECT_TRUE(bridge.offered.empty()) << c.name;
  }
}

// Long keys get the access table's own answer, with the whole key.
TEST(BridgeDispatch, CommandKeysUpToTheLimitGetTheAclText) {
  // 64 << 10 is 65536, so the limit is at least that many characters.
  EXPECT_GE(MAX_COMMAND_LENGTH, std::size_t{64} << 10);
  for (std::size_t size : {std::size_t{1025}, std::size_t{10'000}, MAX_COMMAND_LENGTH}) {
    // The prefix is 11 characters long, so for example size 1025 adds 1014 'r's and the key is
    // exactly size long.
    auto key = "plugin:ocr|" + std::string(size - 11, 'r');
    ASSERT_EQ(key.size(), size);
    Bridge bridge;
    EXPECT_EQ(bridge.call(scheme_call(key)).text, "Command " + key + " not allowed by ACL");
    // A keyless message of the same length also gets the access-table text with the full,
    // untruncated key.
    EXPECT_EQ(bridge.call(message_call(key, std::nullopt, "https://app.example.test/")).text,
              "Command " + key + " not allowed by ACL");
  }
}

// The engine leaves characters in page URLs raw that RFC 3986 does not allow; such pages of the
// app are still the app's.
TEST(BridgeDispatch, AppPagesWithRawCharactersInTheirUrlAreLocal) {
  // Braces, bars, carets, a second '#', a bad percent escape and raw quotes or angle brackets in a
  // page URL still leave it an app page.
  for (const char* page : {"https://app.example.test/board/{x}", "https://app.example.test/a|b",
                           "https://app.example.test/a^b", "https://app.example.test/a#b#c",
                           "https://app.example.test/%zz", "https://app.example.test/?q=`\"<>"}) {
    Bridge bridge;
    auto reply = bridge.call(message_call("plugin:ocr|recognize", KEY, page));
    EXPECT_TRUE(reply.ok) << page << ": " << reply.text;
  }
  // The same leniency does not admit another host: a page of another origin with raw braces is
  // still refused by the access table.
  Bridge bridge;
  EXPECT_EQ(
      bridge.call(message_call("plugin:ocr|recognize", KEY, "https://pay.example.test/{x}")).text,
      "Command plugin:ocr|recognize not allowed by ACL");
}

// The scheme path checks the key, the caller and the command before it reads a body, and hands
// the extension the page's headers without the key.
TEST(BridgeDispatch, SchemeRequestsAreAdmittedBeforeTheBodyAndWithoutTheirKey) {
  Bridge bridge;
  // The path is percent-encoded, and %3A and %7C decode to ':' and '|', giving the command
  // plugin:ocr|recognize.
  auto request = read_scheme_request("desk-ipc://localhost/plugin%3Aocr%7Crecognize",
                                     {{"x-desk-invoke-key", KEY},
                                      {"x-desk-body-length", "0"},
                                      {"content-type", "application/octet-stream"},
                                      {"origin", "https://app.example.test"},
                                      {"x-width", "0"}},
                                     "main");
  ASSERT_TRUE(request);
  auto admission = admit_call(bridge.fake.app, request->call);
  ASSERT_TRUE(admission) << admission.error().text;
  CommandReply reply;
  offer_call(bridge.fake.app, std::move(request->call), std::move(*admission),
             std::make_shared<Answerer>([&](CommandReply r) { reply = std::move(r); }));
  EXPECT_TRUE(reply.ok);
  ASSERT_EQ(bridge.offered.size(), 1u);
  auto& headers = bridge.offered[0].headers;
  // The bridge's own headers, the key and the declared body length, are removed before the
  // extension sees the request.
  EXPECT_FALSE(headers.contains("x-desk-invoke-key"));
  EXPECT_FALSE(headers.contains("x-desk-body-length"));
  EXPECT_EQ(headers.at("x-width"), "0");

  // A very large declared body length still yields a request, and admission refuses it for the
  // missing key without any body being read.
  auto keyless = read_scheme_request(
      "desk-ipc://localhost/plugin%3Aocr%7Crecognize",
      {{"x-desk-body-length", "1073741824"}, {"origin", "https://app.example.test"}}, "main");
  ASSERT_TRUE(keyless);
  EXPECT_EQ(admit_call(bridge.fake.app, keyless->call).error().text, "Invalid invoke key");
}

TEST(BridgeDispatch, AnAdmittedCommandTheExtensionDeclinesIsNotFound) {
  Bridge bridge;
  auto& table = bridge.fake.app.state().context.access_table;
  // Copies recognize's access entry to two more commands so both pass the access check. The
  // extension declines "other" and no extension answers "gone", and in both cases the reply names
  // only the part after the bar.
  table.allowed_commands["plugin:ocr|other"] = table.allowed_commands["plugin:ocr|recognize"];
  table.allowed_commands["plugin:gone|run"] = table.allowed_commands["plugin:ocr|recognize"];
  EXPECT_EQ(bridge.call(scheme_call("plugin:ocr|other")).text, "Command other not found");
  EXPECT_EQ(bridge.call(scheme_call("plugin:gone|run")).text, "Command run not found");
}

TEST(BridgeOrigins, WebOriginAsThePageSeesIt) {
  // web_origin lowercases the scheme and host, drops a default port, path and query, and gives an
  // empty string for schemes such as file and data.
  auto origin = [](const char* text) { return web_origin(*boost::urls::parse_absolute_uri(text)); };
  EXPECT_EQ(origin("http://127.0.0.1:47831/"), "http://127.0.0.1:47831");
  EXPECT_EQ(origin("HTTPS://App.Example.test:443/x?y"), "https://app.example.test");
  // Port 80 is http's default, so it is dropped.
  EXPECT_EQ(origin("http://h:80"), "http://h");
  EXPECT_EQ(origin("file:///tmp/x"), "");
  EXPECT_EQ(origin("data:text/html,x"), "");
}

}  // namespace
}  // namespace shell
