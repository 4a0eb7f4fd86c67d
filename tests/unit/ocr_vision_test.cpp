/*
 * Tests the pure parts of vision-based recognition: split_words cutting a line into words with
 * UTF-16 offsets, word_box turning normalised corners into a page box, and recognize_page
 * flattening a recognizer's observations into words. A scripted recognizer stands in for the
 * engine. This lets the order, confidence, boxless words, empty observations and failures that
 * recognize_page handles be checked exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "packages/ocr/desk/src/vision.hpp"

namespace ocr {
namespace {

// Copies a word range's fields, so that a whole result compares with == in one EXPECT.
struct Word {
  std::string text;
  std::size_t start;
  std::size_t length;
  bool operator==(const Word&) const = default;
};

std::vector<Word> words_of(std::string_view text) {
  std::vector<Word> words;
  for (auto& range : split_words(text)) words.push_back({range.text, range.start, range.length});
  return words;
}

TEST(SplitWords, CutsAtWhiteSpaceAndCountsUtf16Units) {
  struct Case {
    std::string text;
    std::vector<Word> words;
  };
  // Offsets count UTF-16 units: U+1F600 takes two, so its word has length 4 and "c" starts at 5.
  // U+00A0, U+3000, U+0085, U+2028 and U+205F separate words, while U+200B and U+FEFF stay inside
  // them.
  const std::vector<Case> cases{
      {"", {}},
      {" \t\n ", {}},
      {"  Hello   world ", {{"Hello", 2, 5}, {"world", 10, 5}}},
      {"a\U0001F600b c", {{"a\U0001F600b", 0, 4}, {"c", 5, 1}}},
      {"a\tb", {{"a", 0, 1}, {"b", 2, 1}}},
      {"a\nb", {{"a", 0, 1}, {"b", 2, 1}}},
      {"a\u00A0b", {{"a", 0, 1}, {"b", 2, 1}}},
      {"a\u3000b", {{"a", 0, 1}, {"b", 2, 1}}},
      {"a\u0085b\u2028c\u205Fd", {{"a", 0, 1}, {"b", 2, 1}, {"c", 4, 1}, {"d", 6, 1}}},
      {"a\u200Bb", {{"a\u200Bb", 0, 3}}},
      {"a\uFEFFb", {{"a\uFEFFb", 0, 3}}},
      {"\u00E9t\u00E9 \u4E2D\u6587", {{"\u00E9t\u00E9", 0, 3}, {"\u4E2D\u6587", 4, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.text;
}

TEST(WordBox, ComesFromThreeCornersScaledToThePage) {
  struct Case {
    WordCorners corners;
    std::uint32_t width, height;
    WordBox box;
  };
  // Corners are top-left, top-right and bottom-left, with y measured up from the bottom. Case one
  // gives x = 0.125*1000 = 125, y = (1−0.875)*800 = 100, width 250 and height 100. In case two the
  // top edge runs from (100,100) to (200,200) px, so the width is 100√2 and the rotation is 45.
  const std::vector<Case> cases{
      {{{0.125, 0.875}, {0.375, 0.875}, {0.125, 0.75}}, 1000, 800, {125, 100, 250, 100, 0}},
      {{{0.25, 0.75}, {0.5, 0.5}, {0.125, 0.625}},
       400,
       400,
       {100, 100, 141.4213562373095, 70.71067811865476, 45}},
  };
  for (const auto& c : cases) {
    auto box = word_box(c.corners, c.width, c.height);
    // Exact comparison: the expected values are the very doubles the computation must produce.
    EXPECT_EQ(box.x, c.box.x);
    EXPECT_EQ(box.y, c.box.y);
    EXPECT_EQ(box.width, c.box.width);
    EXPECT_EQ(box.height, c.box.height);
    EXPECT_EQ(box.rotation, c.box.rotation);
  }
}

// A recogniser that answers from a script: each observation's text, confidence and which of its
// words have no box.
struct ScriptedObservation {
  std::string text;
  float confidence;
  std::vector<std::string> boxless;
};

// Each word's box spans start/100 to (start+length)/100 across, in a row 0.1 high. The row moves
// down only after an observation with text, so empty entries leave no gap.
PageRecognizer scripted(std::vector<std::optional<ScriptedObservation>> script) {
  return [script](PageImage) {
    std::vector<TextObservation> observations;
    double row = 0;
    for (const auto& item : script) {
      if (!item) {
        observations.emplace_back(std::nullopt);
        continue;
      }
      TextCandidate candidate{item->text, item->confidence, {}};
      // Capturing row by value fixes each candidate's own row; all corners closures are called
      // later, after the loop has moved row on.
      candidate.corners = [boxless = item->boxless,
                           row](const WordRange& range) -> std::optional<WordCorners> {
        if (std::ranges::find(boxless, range.text) != boxless.end()) return std::nullopt;
        double left = range.start / 100.0;
        double right = (range.start + range.length) / 100.0;
        return WordCorners{{left, 1 - row}, {right, 1 - row}, {left, 0.9 - row}};
      };
      observations.emplace_back(std::move(candidate));
      row += 0.1;
    }
    return observations;
  };
}

TEST(RecognizePage, KeepsTheRecognisersOrderAndEachObservationsConfidence) {
  // On a 100-by-10 page, normalised x maps to x*100 px and a 0.1 row maps to 1 px.
  auto words = recognize_page(PageImage{std::vector<std::uint8_t>(100 * 10 * 4), 100, 10},
                              scripted({ScriptedObservation{"one two  three", 0.3f, {"two"}},
                                        std::nullopt, ScriptedObservation{"four", 0.5f, {}}}));
  ASSERT_TRUE(words);
  // "two" has no box and is dropped, and the empty observation adds nothing, which leaves three
  // words.
  ASSERT_EQ(words->size(), 3u);
  EXPECT_EQ((*words)[0].text, "one");
  EXPECT_EQ((*words)[1].text, "three");
  EXPECT_EQ((*words)[2].text, "four");
  // Each word takes its observation's confidence, widened from float.
  EXPECT_EQ((*words)[0].conf, static_cast<double>(0.3f));
  EXPECT_EQ((*words)[1].conf, static_cast<double>(0.3f));
  EXPECT_EQ((*words)[2].conf, static_cast<double>(0.5f));
  EXPECT_DOUBLE_EQ((*words)[1].bbox.x, 9);  // "three" starts at code unit 9 of its line
  EXPECT_DOUBLE_EQ((*words)[2].bbox.y, 1);  // second line with text: one row down
}

TEST(RecognizePage, PassesTheRecognisersFailureOnUnchanged) {
  PageRecognizer failing =
      [](PageImage) -> std::expected<std::vector<TextObservation>, std::string> {
    // The recognizer fails outright, before yielding any observation.
    return std::unexpected("the engine said no");
  };
  auto words = recognize_page(PageImage{{0, 0, 0, 0}, 1, 1}, failing);
  ASSERT_FALSE(words);
  EXPECT_EQ(words.error(), "the engine said no");
}

}  // namespace
}  // namespace ocr
