#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <chrono>
#include <future>
#include <stdexcept>

#include "packages/ocr/desk/src/lib.hpp"
#include "shell/runtime.hpp"
#include "support/fake_backend.hpp"

namespace ocr {
namespace {

using shell::Json;
using Bytes = std::vector<std::uint8_t>;
using Headers = std::map<std::string, std::string>;

const std::string page_size_text = "page size must be 1\u201316384 px (x-width, x-height)";
const std::string not_bytes_text = "recognize takes the page's RGBA bytes";

struct Replies {
  std::promise<shell::CommandReply> promise;
  std::future<shell::CommandReply> future = promise.get_future();
};

shell::CommandRequest make_request(const shell::ShellApp& app, std::string command,
                                   shell::RequestBody body, Headers headers,
                                   std::shared_ptr<Replies> replies = nullptr) {
  shell::CommandRequest request{.app = app,
                                .command = std::move(command),
                                .body = std::move(body),
                                .headers = std::move(headers),
                                .window_label = "main",
                                .webview_label = "main",
                                .grants = {},
                                .answerer = nullptr};
  if (replies) {
    request.answerer = std::make_shared<shell::Answerer>(
        [replies](shell::CommandReply reply) { replies->promise.set_value(std::move(reply)); });
  }
  return request;
}

// A recogniser that records the page it was given and finds one word on it.
struct RecordingRecognizer {
  std::shared_ptr<std::optional<PageImage>> seen = std::make_shared<std::optional<PageImage>>();
  PageRecognizer get() const {
    return
        [seen = seen](PageImage page) -> std::expected<std::vector<TextObservation>, std::string> {
          *seen = page;
          TextCandidate candidate{"word", 0.5f, [](const WordRange&) {
                                    return WordCorners{{0, 1}, {1, 1}, {0, 0}};
                                  }};
          return std::vector<TextObservation>{candidate};
        };
  }
};

class OcrCommand : public ::testing::Test {
 protected:
  testing_support::FakeApp fake = testing_support::make_fake_app();

  // A task may still hold the application just after it answered: let the runtime finish
  // before the application goes, as the program does at exit.
  void TearDown() override { shell::app_runtime(fake.app).stop(); }

  std::expected<Words, std::string> run(shell::RequestBody body, Headers headers,
                                        PageRecognizer recognizer) {
    auto request = make_request(fake.app, "recognize", std::move(body), std::move(headers));
    std::promise<std::expected<Words, std::string>> done;
    auto result = done.get_future();
    asio::co_spawn(
        shell::app_runtime(fake.app).workers(),
        [&]() -> asio::awaitable<void> { done.set_value(co_await recognize(request, recognizer)); },
        asio::detached);
    return result.get();
  }

  std::expected<Words, std::string> run(shell::RequestBody body, Headers headers) {
    return run(std::move(body), std::move(headers), RecordingRecognizer{}.get());
  }
};

Headers size(std::string width, std::string height) {
  return {{"x-width", std::move(width)}, {"x-height", std::move(height)}};
}

TEST(ParsePageDimension, AcceptsWholeNumbersFrom1To16384) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<std::uint32_t> parsed;
  };
  for (auto [value, parsed] : std::initializer_list<Case>{
           {"640", 640},       {" 640 ", 640},
           {"\t640", 640},     {"+640", 640},
           {"0640", 640},      {"1", 1},
           {"16384", 16384},   {"00016384", 16384},
           {"640px", {}},      {"6.4e2", {}},
           {"-1", {}},         {"+", {}},
           {"-", {}},          {"", {}},
           {" \t ", {}},       {"0", {}},
           {"16385", {}},      {"++640", {}},
           {"+-640", {}},      {"6 40", {}},
           {"4294967296", {}}, {"99999999999999999999", {}},
           {std::nullopt, {}},
       }) {
    auto result = parse_page_dimension(value);
    if (parsed) {
      EXPECT_EQ(result, *parsed) << value.value_or("(none)");
    } else {
      ASSERT_FALSE(result) << value.value_or("(none)");
      EXPECT_EQ(result.error(), page_size_text);
    }
  }
}

TEST(JsonByteArray, TakesOnlyUnsignedIntegersUpTo255) {
  struct Case {
    const char* json;
    std::optional<Bytes> bytes;
  };
  for (auto [json, bytes] : std::initializer_list<Case>{
           {"[]", Bytes{}},
           {"[0,255]", Bytes{0, 255}},
           {" [ 1 , 2 , 3 ] ", Bytes{1, 2, 3}},
           {"[256]", {}},
           {"[-1]", {}},
           {"[-0]", {}},
           {"[1.5]", {}},
           {"[1.0]", {}},
           {"[1e0]", {}},
           {"[\"1\"]", {}},
           {"[null]", {}},
           {"[true]", {}},
           {"[[1]]", {}},
           {"[{}]", {}},
           {"[18446744073709551616]", {}},
           {"{}", {}},
           {"\"abc\"", {}},
           {"3", {}},
           {"null", {}},
       }) {
    EXPECT_EQ(json_byte_array(Json::parse(json)), bytes) << json;
  }
}

TEST_F(OcrCommand, RefusesBodiesThatAreNotPageBytes) {
  for (const char* json : {"null", "true", "3", "\"abc\"", "{}", "[1,256]", "[1,-1]", "[1.5]",
                           "[1.0]", "[\"1\"]", "[null]"}) {
    auto result = run(Json::parse(json), size("1", "1"));
    ASSERT_FALSE(result) << json;
    EXPECT_EQ(result.error(), not_bytes_text) << json;
  }
}

TEST_F(OcrCommand, AnswersAnEmptyPageWithNoWordsWithoutLookingAtTheHeaders) {
  EXPECT_EQ(run(Bytes{}, {}).value().size(), 0u);
  EXPECT_EQ(run(Json::array(), {}).value().size(), 0u);
  EXPECT_EQ(run(Bytes{}, size("nonsense", "0")).value().size(), 0u);
}

TEST_F(OcrCommand, ChecksWidthThenHeightThenByteCount) {
  struct Case {
    shell::RequestBody body;
    Headers headers;
    std::string error;
  };
  const std::vector<Case> cases{
      {Bytes(15), {}, page_size_text},
      {Bytes(15), {{"x-height", "2"}}, page_size_text},
      {Bytes(15), {{"x-width", "2"}}, page_size_text},
      {Bytes(15), size("0", "0"), page_size_text},
      {Bytes(15), size("2", "16385"), page_size_text},
      {Bytes(15), size("2\u00A0", "2"), page_size_text},  // not visible ASCII: counts as missing
      {Bytes(15), size("2", "2"), "15 bytes is not a 2 \u00d7 2 RGBA page"},
      {Json::parse("[0,255]"), size("1", "1"), "2 bytes is not a 1 \u00d7 1 RGBA page"},
      {Bytes(4), size("16384", "16384"), "4 bytes is not a 16384 \u00d7 16384 RGBA page"},
  };
  for (const auto& c : cases) {
    auto result = run(c.body, c.headers);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(OcrCommand, HandsTheCheckedPageToTheRecogniser) {
  RecordingRecognizer recognizer;
  auto result = run(Json::parse("[1,2,3,4,5,6,7,8]"), size(" +2", "01"), recognizer.get());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ((*result)[0].text, "word");
  ASSERT_TRUE(recognizer.seen->has_value());
  EXPECT_EQ((*recognizer.seen)->bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ((*recognizer.seen)->width, 2u);
  EXPECT_EQ((*recognizer.seen)->height, 1u);
}

TEST_F(OcrCommand, MovesTheBodysBytesIntoThePage) {
  // A large page must not be held twice: the recogniser gets the body's own buffer.
  Bytes body(8 * 4 * 4, 7);
  const std::uint8_t* body_data = body.data();
  const std::uint8_t* page_data = nullptr;
  PageRecognizer recognizer =
      [&](PageImage page) -> std::expected<std::vector<TextObservation>, std::string> {
    page_data = page.bytes.data();
    return std::vector<TextObservation>{};
  };
  ASSERT_TRUE(run(std::move(body), size("8", "4"), recognizer));
  EXPECT_EQ(page_data, body_data);
}

TEST_F(OcrCommand, PassesTheRecognisersErrorTextOn) {
  PageRecognizer failing =
      [](PageImage) -> std::expected<std::vector<TextObservation>, std::string> {
    return std::unexpected("no colour space");
  };
  auto result = run(Bytes(4), size("1", "1"), failing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no colour space");
}

TEST_F(OcrCommand, AnswersARecognitionThatEndsAbnormallyWithTheTaskFailure) {
  PageRecognizer throwing =
      [](PageImage) -> std::expected<std::vector<TextObservation>, std::string> {
    throw std::runtime_error("topCandidates gave nothing");
  };
  auto result = run(Bytes(4), size("1", "1"), throwing);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("task ")) << result.error();
  EXPECT_TRUE(result.error().ends_with(" failed: topCandidates gave nothing")) << result.error();
  // The runtime goes on.
  EXPECT_TRUE(run(Bytes(4), size("1", "1")));
}

TEST_F(OcrCommand, HandlerTakesExactlyRecognize) {
  for (const char* name : {"Recognize", "recognize ", "recognise", "", "ocr|recognize"}) {
    auto replies = std::make_shared<Replies>();
    EXPECT_FALSE(ocr_invoke_handler(make_request(fake.app, name, Bytes{}, {}, replies))) << name;
  }
  auto replies = std::make_shared<Replies>();
  EXPECT_TRUE(ocr_invoke_handler(make_request(fake.app, "recognize", Bytes{}, {}, replies)));
  auto reply = replies->future.get();
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.text, "[]");
}

TEST_F(OcrCommand, HandlerRejectsWithThePlainErrorText) {
  auto replies = std::make_shared<Replies>();
  EXPECT_TRUE(
      ocr_invoke_handler(make_request(fake.app, "recognize", Bytes(15), size("2", "2"), replies)));
  auto reply = replies->future.get();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.text, "15 bytes is not a 2 \u00d7 2 RGBA page");
}

TEST_F(OcrCommand, HandlerReturnsBeforeTheRecognitionAndAnswersEveryCallInFlight) {
  // A 64 × 64 blank page: the engine finds nothing on it.
  constexpr int calls = 12;
  std::vector<std::shared_ptr<Replies>> replies;
  for (int i = 0; i < calls; ++i) {
    replies.push_back(std::make_shared<Replies>());
    EXPECT_TRUE(ocr_invoke_handler(make_request(fake.app, "recognize", Bytes(64 * 64 * 4, 255),
                                                size("64", "64"), replies.back())));
  }
  for (auto& reply : replies) {
    ASSERT_EQ(reply->future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto answer = reply->future.get();
    EXPECT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "[]");
  }
}

}  // namespace
}  // namespace ocr
