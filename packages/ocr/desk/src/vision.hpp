// Page recognition: turns an RGBA page into its words with boxes, rotation and confidence. This is
// the logic side; the text recogniser itself comes in as a PageRecognizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ocr {

// The page's pixels, rows from the top down without gaps, each pixel R, G, B, A (not
// premultiplied).
struct PageImage {
  std::vector<std::uint8_t> bytes;  // exactly width × height × 4
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One word of a recognised text, located in UTF-16 code units.
struct WordRange {
  std::string text;
  std::size_t start = 0;
  std::size_t length = 0;
};

// A word's box in page pixels: top-left corner, top and left edge lengths, and the angle of the top
// edge in degrees (positive when it runs clockwise on screen).
struct WordBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double rotation = 0;
};

struct RecognizedWord {
  std::string text;
  WordBox bbox;
  double conf = 0;
};

// A point in normalised page coordinates: 0 to 1 on each axis, origin at the lower left, y up.
struct NormalizedPoint {
  double x = 0;
  double y = 0;
};

struct WordCorners {
  NormalizedPoint top_left;
  NormalizedPoint top_right;
  NormalizedPoint bottom_left;
};

// The recogniser's best reading of one observation (a run of text).
struct TextCandidate {
  std::string text;
  float confidence = 0;
  // The corners of the text's part at the range, or nothing when the recogniser cannot say.
  std::function<std::optional<WordCorners>(const WordRange&)> corners;
};

// One observation: its top candidate, or nothing.
using TextObservation = std::optional<TextCandidate>;

// Reads a page: the observations in the recogniser's order, or the recogniser's failure text.
// Throws when the recognition cannot go on at all.
using PageRecognizer =
    std::function<std::expected<std::vector<TextObservation>, std::string>(PageImage page)>;

// The words of `text`: each maximal run of characters without the White_Space property.
std::vector<WordRange> split_words(std::string_view text);

// The box of a word from three of its corners on a page of `width` × `height` pixels.
WordBox word_box(const WordCorners& corners, std::uint32_t width, std::uint32_t height);

// The words on the page, observation by observation, each observation's words in text order.
std::expected<std::vector<RecognizedWord>, std::string> recognize_page(
    PageImage page, const PageRecognizer& recognizer);

}  // namespace ocr
