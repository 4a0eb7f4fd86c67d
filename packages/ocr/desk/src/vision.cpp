/*
 * Turns a recogniser's observations into page words. Each observation's text is split at
 * White_Space into ranges measured in UTF-16 code units, and the observation's corners callback
 * places each range. word_box then converts the normalised, y-up corners into a pixel box with a
 * rotation.
 */
#include "packages/ocr/desk/src/vision.hpp"

#include <cmath>
#include <utility>

#include "packages/ocr/desk/src/unicode_text.hpp"

namespace ocr {

std::vector<WordRange> split_words(std::string_view text) {
  std::vector<WordRange> words;
  // Counts the code units of every character, spaces included, so starts match offsets in the
  // observation's text. For "a 😀b", "a" gets start 0, length 1 and "😀b" gets start 2, length 3.
  std::size_t units = 0;
  std::optional<WordRange> word;
  // Tracked in bytes so the word's text is cut from the UTF-8 input as it stands, malformed bytes
  // included.
  std::size_t word_begin = 0;  // byte offset of the current word
  for (std::size_t at = 0; at < text.size();) {
    auto c = decode_utf8(text, at);
    if (is_white_space(c.value)) {
      if (word) {
        word->text = std::string(text.substr(word_begin, at - word_begin));
        words.push_back(std::move(*word));
        word.reset();
      }
    } else {
      if (!word) {
        word = WordRange{{}, units, 0};
        word_begin = at;
      }
      word->length += utf16_units(c.value);
    }
    units += utf16_units(c.value);
    at += c.bytes;
  }
  if (word) {
    word->text = std::string(text.substr(word_begin));
    words.push_back(std::move(*word));
  }
  return words;
}

WordBox word_box(const WordCorners& corners, std::uint32_t width, std::uint32_t height) {
  const double w = width;
  const double h = height;
  const auto& tl = corners.top_left;
  const auto& tr = corners.top_right;
  const auto& bl = corners.bottom_left;
  WordBox box;
  box.x = tl.x * w;
  // Normalised y runs upward, so it is flipped. On a 400-pixel-high page, y = 0.75 gives 100
  // pixels from the top.
  box.y = (1 - tl.y) * h;
  const double dx = tr.x * w - box.x;
  const double dy = (1 - tr.y) * h - box.y;
  box.width = std::hypot(dx, dy);
  box.height = std::hypot(bl.x * w - box.x, (1 - bl.y) * h - box.y);
  // Radians to degrees. With y growing downward, a positive angle turns clockwise on screen.
  box.rotation = std::atan2(dy, dx) * 57.29577951308232;
  return box;
}

std::expected<std::vector<RecognizedWord>, std::string> recognize_page(
    PageImage page, const PageRecognizer& recognizer) {
  // Kept before the page is moved into the recogniser.
  const auto width = page.width;
  const auto height = page.height;
  auto observations = recognizer(std::move(page));
  if (!observations) return std::unexpected(std::move(observations.error()));

  std::vector<RecognizedWord> words;
  for (auto& observation : *observations) {
    // Observations with no candidate are skipped. So are ranges the callback cannot place or that
    // have no callback. Every word shares its observation's confidence.
    if (!observation) continue;
    const double confidence = observation->confidence;
    for (auto& range : split_words(observation->text)) {
      auto corners = observation->corners ? observation->corners(range) : std::nullopt;
      if (!corners) continue;
      words.push_back({std::move(range.text), word_box(*corners, width, height), confidence});
    }
  }
  return words;
}

}  // namespace ocr
