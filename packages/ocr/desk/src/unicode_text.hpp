// The few Unicode facts the recogniser's text handling needs: UTF-8 decoding, UTF-16 lengths and
// the White_Space property.
#pragma once

#include <cstddef>
#include <string_view>

namespace ocr {

struct DecodedChar {
  char32_t value;     // U+FFFD for a malformed sequence
  std::size_t bytes;  // bytes taken from the text (at least 1)
};

// The character starting at byte `at` of `text` (at < text.size()).
DecodedChar decode_utf8(std::string_view text, std::size_t at);

// UTF-16 code units the character takes: 2 from U+10000 on, else 1.
inline std::size_t utf16_units(char32_t c) {
  return c >= 0x10000 ? 2 : 1;
}

// The text's length in UTF-16 code units.
std::size_t utf16_length(std::string_view text);

// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t c);

// `text` without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace ocr
