#include <gtest/gtest.h>

#include "shell/bridge.hpp"

namespace shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BridgeDecode, CommandFromTheSchemeUri) {
  EXPECT_EQ(command_from_uri("desk-ipc://localhost/plugin%3Aocr%7Crecognize").value(),
            "plugin:ocr|recognize");
  EXPECT_EQ(command_from_uri("desk-ipc://localhost/hello").value(), "hello");
  EXPECT_FALSE(command_from_uri("desk-ipc://localhost/"));
  EXPECT_FALSE(command_from_uri("not a uri"));
}

TEST(BridgeDecode, SchemeBodyByContentType) {
  auto bytes = body_from_bytes("application/octet-stream", Bytes{1, 2, 3});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(*bytes), (Bytes{1, 2, 3}));
  auto json = body_from_bytes("application/json; charset=utf-8", Bytes{'[', '1', ']'});
  ASSERT_TRUE(json);
  EXPECT_EQ(std::get<Json>(*json), Json::array({1}));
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
           {R"({"command":"c","kind":"bytes","body":[01]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[1.0]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[1e0]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[-0]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[1000]})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes","body":[1,]})", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":[1 2]})", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":[1]} x)", "Invalid message"},
           {"{\"command\":\"c\xff\",\"kind\":\"bytes\",\"body\":[1]}", "Invalid message"},
           {R"({"command":"c","kind":"bytes","body":"AAA="})", "Invalid byte array body"},
           {R"({"command":"c","kind":"bytes"})", "Invalid byte array body"},
           {R"({"command":"c","body":[]})", "Unsupported body type"},
           {R"({"command":"c","kind":"xml","body":[]})", "Unsupported body type"},
       }) {
    auto call = parse_message(text);
    ASSERT_FALSE(call) << text;
    EXPECT_EQ(call.error().text, error) << text;
  }
}

}  // namespace
}  // namespace shell
