/*
 * Decodes UTF-8 one character at a time and turns any bad sequence into U+FFFD that takes a single
 * byte, so a scan always moves forward. utf16_length and trim_white_space both walk text through
 * that decoder.
 */
#include "packages/ocr/desk/src/unicode_text.hpp"

namespace ocr {

namespace {

// Taking one byte lets the next call start again at the following byte. For example, a lone 0x80
// matches no lead pattern, yields U+FFFD, and the scan moves on by one.
constexpr DecodedChar malformed{0xFFFD, 1};

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

DecodedChar decode_utf8(std::string_view text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    size = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return malformed;
  }
  // A sequence cut off by the end of the text is malformed rather than read past the end.
  if (text.size() - at < size) return malformed;
  for (std::size_t i = 1; i < size; ++i) {
    auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) return malformed;
    value = (value << 6) | (byte & 0x3F);
  }
  // Rejects overlong forms, such as C0 80, which decodes to 0 and is below 0x80. It also rejects
  // values beyond U+10FFFF and UTF-16 surrogate code points.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return malformed;
  return {value, size};
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    auto c = decode_utf8(text, at);
    units += utf16_units(c.value);
    at += c.bytes;
  }
  return units;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto c = decode_utf8(text, begin);
    if (!is_white_space(c.value)) break;
    begin += c.bytes;
  }
  std::size_t end = begin;  // end of the last character that is not white space
  // The scan runs forward from begin because the decoder only reads forward, so the end is found
  // by remembering the last non-space character.
  for (std::size_t at = begin; at < text.size();) {
    auto c = decode_utf8(text, at);
    at += c.bytes;
    if (!is_white_space(c.value)) end = at;
  }
  return text.substr(begin, end - begin);
}

}  // namespace ocr
