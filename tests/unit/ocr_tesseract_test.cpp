// Recognition on real pixels: pages rendered at test time with ImageMagick's convert.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>

#include "packages/ocr/desk/src/lib.hpp"
#include "packages/ocr/desk/src/tesseract_recognizer.hpp"
#include "shell/runtime.hpp"
#include "support/fake_backend.hpp"

namespace ocr {
namespace {

// `convert` arguments drawing on a canvas of the page's size; the page's RGBA bytes.
std::optional<PageImage> render(std::uint32_t width, std::uint32_t height,
                                const std::string& background, const std::string& drawing) {
  // The canvas is xc: filled with the given colour; -depth 8 with rgba:- makes convert write raw
  // RGBA bytes, four per pixel, to standard output, and its messages are discarded.
  auto command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                 " xc:" + background + " -font DejaVu-Sans " + drawing +
                 " -depth 8 rgba:- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  // The buffer is exactly width*height*4 bytes; converting width to size_t first keeps the product
  // from overflowing 32 bits.
  PageImage page{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  auto read = std::fread(page.bytes.data(), 1, page.bytes.size(), pipe);
  // A failed convert and a short read both give nullopt, so callers assert on the result rather
  // than recognise a half-filled page.
  if (pclose(pipe) != 0 || read != page.bytes.size()) return std::nullopt;
  return page;
}

// Goes through recognize_page with the Tesseract recognizer, as the app does. On error it records
// a failure but returns no words, so the later checks report instead of crashing.
std::vector<RecognizedWord> read(PageImage page) {
  auto words = recognize_page(std::move(page), tesseract_recognizer());
  EXPECT_TRUE(words) << words.error();
  return words ? *words : std::vector<RecognizedWord>{};
}

std::vector<std::string> texts(const std::vector<RecognizedWord>& words) {
  std::vector<std::string> out;
  for (auto& word : words) out.push_back(word.text);
  return out;
}

TEST(TesseractRecognition, ReadsALevelLineWithBoxesWhereItWasDrawn) {
  // Baseline at y 70; DejaVu Sans at 40 px reaches about 37 px above it.
  auto page = render(600, 120, "white", "-pointsize 40 -fill black -annotate +20+70 'Hello world'");
  ASSERT_TRUE(page) << "convert could not render the page";
  auto words = read(std::move(*page));
  // ASSERT rather than EXPECT, so the indexing into words below is only reached with exactly two
  // words.
  ASSERT_EQ(texts(words), (std::vector<std::string>{"Hello", "world"}));
  // The expected values follow from the drawing at origin +20+70: the left edge just right of x
  // 20, the top about 37 px above the baseline and the bottom about 9 px below it, each within a
  // few pixels.
  EXPECT_NEAR(words[0].bbox.x, 24, 4);
  EXPECT_NEAR(words[0].bbox.y, 70 - 37, 5);
  EXPECT_NEAR(words[0].bbox.y + words[0].bbox.height, 70 + 9, 5);
  EXPECT_NEAR(words[1].bbox.x, 136, 4);
  for (auto& word : words) {
    EXPECT_NEAR(word.bbox.rotation, 0, 0.5);
    EXPECT_GT(word.conf, 0);
    EXPECT_LE(word.conf, 1);
    EXPECT_EQ(word.conf, words[0].conf);  // one line, one confidence
  }
}

TEST(TesseractRecognition, ReadsTextOnATransparentPage) {
  auto page = render(600, 120, "none", "-pointsize 40 -fill black -annotate +20+70 'Hello world'");
  ASSERT_TRUE(page) << "convert could not render the page";
  // Byte 3 is the alpha channel of the top-left pixel in RGBA order.
  ASSERT_EQ(page->bytes[3], 0);  // the background really is transparent
  EXPECT_EQ(texts(read(std::move(*page))), (std::vector<std::string>{"Hello", "world"}));
}

TEST(TesseractRecognition, StraightensATiltedLineAndGivesItsRotation) {
  // -annotate AxA+X+Y shears both axes by A degrees, which turns the text by A about its origin;
  // one positive and one negative tilt are checked.
  for (int degrees : {10, -15}) {
    auto page = render(700, 400, "white",
                       "-pointsize 36 -fill black -annotate " + std::to_string(degrees) + "x" +
                           std::to_string(degrees) + "+60+180 'Hello world again'");
    ASSERT_TRUE(page) << "convert could not render the page";
    auto words = read(std::move(*page));
    ASSERT_EQ(texts(words), (std::vector<std::string>{"Hello", "world", "again"})) << degrees;
    for (auto& word : words) EXPECT_NEAR(word.bbox.rotation, degrees, 1) << degrees;
    // The text turns about its origin (60, 180): "again" starts about 215 px along the line.
    const double along = 215;
    const double radians = degrees * 3.141592653589793 / 180;
    // The corner lies 215 px along the turned line and 34 px back along its normal. At 10 degrees,
    // x is 60 + 215*0.985 + 34*0.174 ≈ 277.6 and y is 180 + 215*0.174 − 34*0.985 ≈ 183.8.
    EXPECT_NEAR(words[2].bbox.x, 60 + along * std::cos(radians) + 34 * std::sin(radians), 6);
    EXPECT_NEAR(words[2].bbox.y, 180 + along * std::sin(radians) - 34 * std::cos(radians), 6);
  }
}

TEST(TesseractRecognition, SplitsALineAtAWideGap) {
  auto page = render(
      900, 100, "white",
      "-pointsize 28 -fill black -annotate +20+60 'alpha beta' -annotate +600+60 'gamma delta'");
  ASSERT_TRUE(page) << "convert could not render the page";
  // Calls the recognizer directly to see its raw observations, one per line. The wide gap must
  // give two observations rather than one joined line.
  auto observations = tesseract_recognizer()(std::move(*page));
  ASSERT_TRUE(observations);
  std::vector<std::string> lines;
  for (auto& observation : *observations)
    lines.push_back(observation ? observation->text : "(none)");
  EXPECT_EQ(lines, (std::vector<std::string>{"alpha beta", "gamma delta"}));
}

TEST(TesseractRecognition, FindsNothingOnABlankPageAndSaysNothingOnStandardError) {
  // Capturing standard error shows that the engine prints nothing for pages without text; one page
  // is all 255 bytes and the other all 0 bytes.
  testing::internal::CaptureStderr();
  auto words = read(PageImage{std::vector<std::uint8_t>(300 * 200 * 4, 255), 300, 200});
  auto dark = read(PageImage{std::vector<std::uint8_t>(300 * 200 * 4, 0), 300, 200});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(words.empty());
  EXPECT_TRUE(dark.empty());
}

TEST(TesseractRecognition, AMissingModelIsAPlainError) {
  auto recognizer = tesseract_recognizer({.data_dir = "/nonexistent/tessdata", .language = "eng"});
  // Engines belong to threads: ask from a fresh one, as a pool thread would.
  auto words = std::async(std::launch::async, [&] {
                 // A single opaque white pixel; the call must fail before any recognition happens,
                 // because the model cannot load.
                 return recognize_page(PageImage{{255, 255, 255, 255}, 1, 1}, recognizer);
               }).get();
  ASSERT_FALSE(words);
  // The error names both the language and the directory that was searched.
  EXPECT_EQ(words.error(), "text recognition model \"eng\" not found in /nonexistent/tessdata");
}

TEST(TesseractRecognition, TheCommandAnswersWithTheWordsAsJson) {
  auto page =
      render(600, 120, "white", "-pointsize 40 -fill black -annotate +20+70 'Hello \"world\"'");
  ASSERT_TRUE(page) << "convert could not render the page";
  auto fake = testing_support::make_fake_app();
  std::promise<shell::CommandReply> replied;
  // The request is shaped as the shell delivers it: raw RGBA bytes as the body and the page size
  // in x-width and x-height. The answerer fulfils a promise, so the test can block until a reply
  // arrives from whatever thread sends it.
  shell::CommandRequest request{
      .app = fake.app,
      .command = "recognize",
      .body = std::move(page->bytes),
      .headers = {{"x-width", "600"}, {"x-height", "120"}},
      .window_label = "main",
      .webview_label = "main",
      .grants = {},
      .answerer = std::make_shared<shell::Answerer>(
          [&](shell::CommandReply reply) { replied.set_value(std::move(reply)); })};
  // True only means the handler took the command; the words arrive later through the answerer.
  ASSERT_TRUE(ocr_invoke_handler(std::move(request)));
  auto reply = replied.get_future().get();
  ASSERT_TRUE(reply.ok) << reply.text;
  auto words = nlohmann::json::parse(reply.text);
  ASSERT_EQ(words.size(), 2u) << reply.text;
  EXPECT_EQ(words[0]["text"], "Hello");
  // The quoted word survives the JSON escaping, and each bbox carries all five fields.
  EXPECT_EQ(words[1]["text"], "\"world\"");
  EXPECT_EQ(words[1]["bbox"].size(), 5u);
  // The task may still be winding down; let the pools finish before the process ends.
  shell::app_runtime(fake.app).stop();
}

}  // namespace
}  // namespace ocr
