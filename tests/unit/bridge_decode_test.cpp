/*
 * Tests how the bridge decodes page requests. It covers the command taken from a desk-ipc URI,
 * scheme bodies chosen by content type, and JSON messages read whole by parse_message or as a head
 * by read_message_head. It also covers scheme requests with their headers. Messages have two
 * readers: read_plain_message as the quick one and read_json_message as the general one. The tests
 * check that wherever the quick reader answers it agrees with the general one, and that a head
 * reading reports the same command, key and body flags as a whole reading. Every refusal is
 * checked by the fixed text in error().text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"
#include "shell/bridge_message.hpp"

namespace shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BridgeDecode, CommandFromTheSchemeUri) {
  struct Case {
    std::string_view uri;
    std::optional<std::string_view> command;  // none: refused
  };
  // The query form is percent-decoded, and a plus stays a plus. a+b%2Bc%00d gives a, +, b, +, c, a
  // NUL byte and d: seven bytes, so the expected view is built with an explicit length. A path
  // alongside a query is refused, and an empty query or an empty path gives no command.
  const Case cases[] = {
      // The page script's form: the command is the query, out of reach of path normalisation.
      {"desk-ipc://localhost/?plugin%3Aocr%7Crecognize", "plugin:ocr|recognize"},
      {"desk-ipc://localhost/?.", "."},
      {"desk-ipc://localhost/?..", ".."},
      {"desk-ipc://localhost/?%2E%2e", ".."},
      {"desk-ipc://localhost/?a+b%2Bc%00d", std::string_view("a+b+c\0d", 7)},
      {"desk-ipc://localhost?hello", "hello"},
      {"desk-ipc://localhost/?", std::nullopt},
      {"desk-ipc://localhost/x?hello", std::nullopt},
      // The path form.
      {"desk-ipc://localhost/plugin%3Aocr%7Crecognize", "plugin:ocr|recognize"},
      {"desk-ipc://localhost/hello", "hello"},
      {"desk-ipc://localhost/", std::nullopt},
      {"not a uri", std::nullopt},
  };
  for (const auto& c : cases) {
    auto command = command_from_uri(c.uri);
    if (c.command) {
      ASSERT_TRUE(command) << c.uri << ": " << command.error().text;
      EXPECT_EQ(*command, *c.command) << c.uri;
    } else {
      EXPECT_FALSE(command) << c.uri << " gave " << *command;
    }
  }
  // The empty query is refused with the text Missing command.
  EXPECT_EQ(command_from_uri("desk-ipc://localhost/?").error().text, "Missing command");
}

TEST(BridgeDecode, SchemeBodyByContentType) {
  // The content type picks the variant: octet-stream keeps the raw bytes, and JSON, even with
  // parameters, is parsed into Json. Any other type, including an empty one, is refused.
  auto bytes = body_from_bytes("application/octet-stream", Bytes{1, 2, 3});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(*bytes), (Bytes{1, 2, 3}));
  auto json = body_from_bytes("application/json; charset=utf-8", Bytes{'[', '1', ']'});
  ASSERT_TRUE(json);
  EXPECT_EQ(std::get<Json>(*json), Json::array({1}));
  // Malformed JSON in a scheme body has its own text, distinct from the texts used for messages.
  EXPECT_EQ(body_from_bytes("application/json", Bytes{'{'}).error().text, "Invalid JSON body");
  EXPECT_EQ(body_from_bytes("text/plain", Bytes{}).error().text, "Unsupported body type");
  EXPECT_EQ(body_from_bytes("", Bytes{}).error().text, "Unsupported body type");
}

TEST(BridgeDecode, MessageWithAByteArray) {
  auto call = parse_message(
      R"({"command":"plugin:ocr|recognize","key":"k","headers":{"X-Width":"2","x-height":"1"},)"
      R"("kind":"bytes","body":[0,1,255,7]})");
  ASSERT_TRUE(call) << call.error().text;
  EXPECT_EQ(call->command, "plugin:ocr|recognize");
  EXPECT_EQ(call->key, "k");
  // Header names come back lowercased, so X-Width becomes x-width, while values are kept as given.
  EXPECT_EQ(call->headers,
            (std::map<std::string, std::string>{{"x-width", "2"}, {"x-height", "1"}}));
  EXPECT_EQ(std::get<Bytes>(call->body), (Bytes{0, 1, 255, 7}));

  // Field order does not matter, and a key is optional.
  auto reordered = parse_message(R"({"body":[],"kind":"bytes","command":"c","headers":{}})");
  ASSERT_TRUE(reordered);
  EXPECT_FALSE(reordered->key);
  EXPECT_TRUE(std::get<Bytes>(reordered->body).empty());
}

TEST(BridgeDecode, MessageInAnyValidFormReadsTheSame) {
  struct Case {
    std::string text;
    std::string command;
    std::map<std::string, std::string> headers;
    Bytes body;
  };
  // Whitespace, unknown fields and field order do not change the result. A repeated field takes
  // its last value, even when an earlier one had the wrong type or held a bad byte. Headers given
  // twice are not merged, and two names that collide after lowercasing keep the later value.
  for (const auto& [text, command, headers, body] : std::initializer_list<Case>{
           {R"( { "command" : "c" , "headers" : { "A" : "b" } , "kind" : "bytes" , )"
            R"("body" : [ 1 ,2, 0 ] } )",
            "c",
            {{"a", "b"}},
            {1, 2, 0}},
           {R"({"command":"cA","kind":"bytes","body":[3]})", "cA", {}, {3}},
           {R"({"command":"c","extra":{"x":[1]},"kind":"bytes","body":[0]})", "c", {}, {0}},
           {"{\"command\":\"c\",\"headers\":{\"X-Note\":\"\xc3\xa9\"},\"kind\":\"bytes\",\"body\":["
            "9]}",
            "c",
            {{"x-note", "\xc3\xa9"}},
            {9}},
           {R"({"command":"c","kind":"bytes","body":[1],"body":[2]})", "c", {}, {2}},
           // A field given twice counts as given last, as in a JSON DOM: headers are not merged.
           {R"({"command":"a","headers":{"x-a":"1"},"command":"c","headers":{"x-b":"2"},)"
            R"("kind":"bytes","body":[1]})",
            "c",
            {{"x-b", "2"}},
            {1}},
           {R"({"command":"c","headers":{"X-A":"1","x-a":"2"},"kind":"bytes","body":[1]})",
            "c",
            {{"x-a", "2"}},
            {1}},
           {R"({"command":"c","kind":"bytes","body":"x","body":[4]})", "c", {}, {4}},
           {R"({"command":{"x":"1"},"command":"c","headers":1,"headers":{"a":"b"},)"
            R"("kind":"bytes","body":[6]})",
            "c",
            {{"a", "b"}},
            {6}},
           {R"({"command":"c","kind":"bytes","body":[1,"x"],"body":[5]})", "c", {}, {5}},
       }) {
    auto call = parse_message(text);
    ASSERT_TRUE(call) << text << ": " << call.error().text;
    EXPECT_EQ(call->command, command) << text;
    EXPECT_EQ(call->headers, headers) << text;
    EXPECT_EQ(std::get<Bytes>(call->body), body) << text;
  }
}

TEST(BridgeDecode, MessageWithJson) {
  auto call = parse_message(
      R"({"command":"c","headers":{},"kind":"json","body":{"a":[1,2,{"b":null}],"c":"d"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(std::get<Json>(call->body), Json::parse(R"({"a":[1,2,{"b":null}],"c":"d"})"));
  auto numbers = parse_message(R"({"command":"c","kind":"json","body":[1,2]})");
  ASSERT_TRUE(numbers);
  EXPECT_EQ(std::get<Json>(numbers->body), Json::array({1, 2}));
}

TEST(BridgeDecode, RefusesMalformedMessages) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A syntax error anywhere gives Invalid message. A bytes body must be an array of plain integers
  // from 0 to 255, so 1.0, 1e0 and -0 are refused even though they equal integers, and a missing
  // bytes body counts as an invalid array. A missing command gives Missing command, and a missing
  // or unknown kind gives Unsupported body type.
  for (auto [text, error] : std::initializer_list<Case>{
           {"", "Invalid message"},
           {"{", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":[1,2})", "Invalid message"},
           {"[1,2]", "Invalid message"},
           {R"({"kind":"bytes","body":[]})", "Missing command"},
           {R"({"command":"c","kind":"bytes","body":[256]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[-1]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[1.5]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[[1]]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[01]})", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":[1.0]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[1e0]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[-0]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[1000]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[1,]})", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":[1 2]})", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":[1]} x)", "Invalid message"},
           {"{\"command\":\"c\xff\",\"kind\":\"bytes\",\"body\":[1]}", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":"AAA="})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[1],"body":"x"})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":{"a":1}})", "Invalid byte array body"},
           // Malformed text is refused wherever it is, also in a field nobody reads.
           {R"({"command":"c","x":[1,,2],"kind":"bytes","body":[1]})", "Invalid message"},
           {R"({"command":"c","he!ders":"A":"b"},"kind":"bytes","body":[1,2,0]})",
            "Invalid message"},
           {R"({"command":"c","x":tru,"kind":"bytes","body":[1]})", "Invalid message"},
           {R"({"command":"c","x":"\q","kind":"bytes","body":[1]})", "Invalid message"},
           {R"({"command":"c","x":"\ud800","kind":"bytes","body":[1]})", "Invalid message"},
           {"{\"command\":\"c\",\"x\":\"a\tb\",\"kind\":\"bytes\",\"body\":[1]}",
            "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":[1,-]})", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":[1]}})", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":[1],})", "Invalid message"},
           {R"({"command":"c","kind":"json","body":[1,]})", "Invalid message"},
           {R"({"command":"c","kind":"json","body":[01]})", "Invalid message"},
           // A field the bridge reads with a value of the wrong type.
           {R"({"command":1,"kind":"bytes","body":[1]})", "Invalid message"},
           {R"({"command":"c","key":null,"kind":"bytes","body":[1]})", "Invalid message"},
           {R"({"command":"c","headers":[],"kind":"bytes","body":[1]})", "Invalid message"},
           {R"({"command":"c","headers":{"a":1},"kind":"bytes","body":[1]})", "Invalid message"},
           {R"({"command":"c","headers":{"a":{}},"kind":"bytes","body":[1]})", "Invalid message"},
           {R"({"command":"c","command":{},"kind":"bytes","body":[1]})", "Invalid message"},
           {R"({"command":"c","headers":{},"headers":[],"kind":"bytes","body":[1]})",
            "Invalid message"},
           {R"({"command":"c","kind":"bytes"})", "Invalid byte array body"},
           {R"({"command":"c","body":[]})", "Unsupported body type"},
           {R"({"command":"c","kind":"xml","body":[]})", "Unsupported body type"},
       }) {
    auto call = parse_message(text);
    ASSERT_FALSE(call) << text;
    EXPECT_EQ(call.error().text, error) << text;
    // The head, read before the admission, refuses the message with the same text.
    auto head = read_message_head(text);
    ASSERT_FALSE(head) << text;
    EXPECT_EQ(head.error().text, error) << text;
  }
}

// The admission reads the head of a message; the extension gets the whole of an admitted one. Both
// readings agree on the command and the key, whichever reader takes the text.
TEST(BridgeDecode, TheHeadOfAMessageIsItsCommandAndKey) {
  // In the second text the key appears twice, and both readers report the last one, b. The last
  // text shows that kind json without a body is accepted, unlike kind bytes.
  for (const std::string& text : std::initializer_list<std::string>{
           R"({"command":"plugin:ocr|recognize","key":"k","headers":{"x-width":"2"},)"
           R"("kind":"bytes","body":[0,1,255]})",
           R"({"body":[1],"kind":"bytes","key":"a","command":"c","key":"b"})",
           R"({"command":"c","headers":{"x-a":"1"},"kind":"bytes","body":[]})",
           R"({"command":"c","kind":"json","body":[{},{"a":[1,{}]},"x",null]})",
           R"({"command":"c|","kind":"json","body":"a long text"})",
           R"({"command":"c","kind":"json"})",
       }) {
    auto head = read_message_head(text);
    auto call = parse_message(text);
    ASSERT_TRUE(head) << text << ": " << head.error().text;
    ASSERT_TRUE(call) << text << ": " << call.error().text;
    EXPECT_EQ(head->command, call->command) << text;
    EXPECT_EQ(head->key, call->key) << text;
  }

  // Either reader keeps nothing of the headers and the body for the head, and reads the rest as
  // for the whole message.
  for (const std::string& text : std::initializer_list<std::string>{
           R"({"command":"c","key":"k","headers":{"x-a":"1"},"kind":"bytes","body":[1,2]})",
           R"({"command":"c","key":"k","headers":{"x-a":"1"},"kind":"json","body":[{}]})",
       }) {
    // Each reader is called twice on the same text. The Head reading drops the headers and leaves
    // an empty byte body, yet reports the same kind and body flags as the Whole reading.
    for (auto read : {read_plain_message, read_json_message}) {
      auto whole = read(text, MessageReading::Whole);
      auto head = read(text, MessageReading::Head);
      if (!whole) continue;  // the quick reader leaves the second text to the general one
      ASSERT_TRUE(head) << text;
      EXPECT_FALSE(whole->call.headers.empty()) << text;
      EXPECT_TRUE(head->call.headers.empty()) << text;
      EXPECT_EQ(head->call.body, RequestBody(Bytes{})) << text;
      EXPECT_EQ(head->call.command, "c") << text;
      EXPECT_EQ(head->call.key, "k") << text;
      EXPECT_EQ(head->kind, whole->kind) << text;
      EXPECT_EQ(head->body_seen, whole->body_seen) << text;
      EXPECT_EQ(head->body_is_bytes, whole->body_is_bytes) << text;
    }
  }
}

// A page may write the key into the headers too; it goes no further than the bridge.
TEST(BridgeDecode, AMessageHandsOnItsHeadersWithoutTheInvokeKey) {
  // The invoke-key header is dropped under either spelling, so it is matched regardless of case.
  // The other headers pass on lowercased.
  for (const char* text : {
           R"({"command":"c","headers":{"X-Desk-Invoke-Key":"k","x-a":"1"},"kind":"bytes",)"
           R"("body":[]})",
           R"({"command":"c","headers":{"x-desk-invoke-key":"k","x-a":"1"},"kind":"json",)"
           R"("body":null})",
       }) {
    auto call = parse_message(text);
    ASSERT_TRUE(call) << text << ": " << call.error().text;
    EXPECT_EQ(call->headers, (std::map<std::string, std::string>{{"x-a", "1"}})) << text;
  }
}

// The quick reader takes only what the general reader reads the same way; whatever it leaves, the
// general reader decides. Both refuse what is not one well-formed JSON object.
TEST(BridgeDecode, TheTwoMessageReadersAgree) {
  // The general reader must succeed exactly when nlohmann accepts the text and it parses to an
  // object. The last text is 16 bytes: a complete object followed by one zero byte, built with an
  // explicit length so that the NUL is kept.
  for (
      const std::string& text : std::initializer_list<std::string>{
          R"({"command":"c","key":"k","headers":{"A":"b"},"kind":"bytes","body":[1,2,255]})",
          R"({"command":"a","command":"c","headers":{"x":"1"},"headers":{},"body":[1],"body":[2]})",
          R"( {"body":[ 0 , 10 ,200 ],"kind":"json"} )",
          R"({})",
          R"({"command":"c","kind":"bytes","body":[1,]})",
          R"({"command":"c","kind":"bytes","body":[01]})",
          R"({"command":"c","kind":"bytes","body":[256]})",
          R"({"command":"c","kind":"bytes","body":[1]}x)",
          R"({"command":"c","he!ders":"A":"b"},"kind":"bytes","body":[1,2,0]})",
          std::string("{\"command\":\"c\"}\0", 16),
      }) {
    auto general = read_json_message(text);
    EXPECT_EQ(general.has_value(),
              nlohmann::json::accept(text) && nlohmann::json::parse(text).is_object())
        << text;
    auto plain = read_plain_message(text);
    // Where the quick reader declines, nothing more is compared. Where it answers, every field
    // must equal what the general reader gives.
    if (!plain) continue;
    ASSERT_TRUE(general) << text;
    EXPECT_EQ(plain->call.command, general->call.command) << text;
    EXPECT_EQ(plain->call.key, general->call.key) << text;
    EXPECT_EQ(plain->call.headers, general->call.headers) << text;
    EXPECT_EQ(plain->call.body, general->call.body) << text;
    EXPECT_EQ(plain->kind, general->kind) << text;
    EXPECT_EQ(plain->body_seen, general->body_seen) << text;
    EXPECT_EQ(plain->body_is_bytes, general->body_is_bytes) << text;
  }
}

// The invoke-key and body-length headers are moved out into presented_key and stated_length and
// are left out of call.headers. The origin header is copied to caller_url and also kept as a
// header, and the window label comes from the third argument.
TEST(BridgeDecode, SchemeRequestKeepsTheKeyAndTheLengthToItself) {
  auto request = read_scheme_request("desk-ipc://localhost/plugin%3Aocr%7Crecognize",
                                     {{"x-desk-invoke-key", "0123456789abcdefghij"},
                                      {"x-desk-body-length", "12"},
                                      {"content-type", "application/octet-stream"},
                                      {"origin", "https://app.example.test"},
                                      {"x-width", "2"}},
                                     "main");
  ASSERT_TRUE(request) << request.error().text;
  EXPECT_EQ(request->call.path, CallPath::Scheme);
  EXPECT_EQ(request->call.command, "plugin:ocr|recognize");
  EXPECT_EQ(request->call.presented_key, "0123456789abcdefghij");
  EXPECT_EQ(request->call.caller_url, "https://app.example.test");
  EXPECT_EQ(request->call.window_label, "main");
  EXPECT_EQ(request->stated_length, 12u);
  EXPECT_EQ(request->content_type, "application/octet-stream");
  EXPECT_EQ(request->call.headers,
            (std::map<std::string, std::string>{{"content-type", "application/octet-stream"},
                                                {"origin", "https://app.example.test"},
                                                {"x-width", "2"}}));

  // A length that is empty, carries a sign, a prefix, a space or trailing text, or is too large
  // for 64 bits gives no stated length. The header is still removed from call.headers, and without
  // an origin header caller_url is empty.
  for (const char* length : {"", "12x", "-1", "0x10", " 12", "99999999999999999999999"}) {
    auto odd =
        read_scheme_request("desk-ipc://localhost/c", {{"x-desk-body-length", length}}, "main");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->stated_length) << length;
    EXPECT_TRUE(odd->call.headers.empty()) << length;
    EXPECT_FALSE(odd->call.presented_key);
    EXPECT_EQ(odd->call.caller_url, "");
  }
  EXPECT_EQ(read_scheme_request("desk-ipc://localhost/", {}, "main").error().text,
            "Missing command");
}

TEST(BridgeDecode, SchemeBodyTypeIsCheckedBeforeTheBody) {
  EXPECT_TRUE(check_body_type("application/octet-stream"));
  // Media types match regardless of case, and a space before the parameters is allowed.
  EXPECT_TRUE(check_body_type("Application/JSON ; charset=utf-8"));
  EXPECT_EQ(check_body_type("text/plain").error().text, "Unsupported body type");
  EXPECT_EQ(check_body_type("").error().text, "Unsupported body type");
}

}  // namespace
}  // namespace shell
