#include "packages/ocr/desk/src/reply.hpp"

#include <charconv>
#include <cmath>

namespace ocr {

namespace {

// Whole values up to this many digits are written out in full; larger ones with an exponent.
constexpr int kMaxPlainDigits = 16;
// Values below 1 are written out in full down to 0.0000xxx; smaller ones with an exponent.
constexpr int kMinPlainPoint = -5;

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest digits that read back as the same double, as "d.ddde±x".
  char buffer[40];
  auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  std::string digits(1, text.front());
  if (e > 1) digits.append(text.substr(2, e - 2));  // past "d."
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);

  // Where the decimal point falls, counted from the first digit.
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  if (point >= count && point <= kMaxPlainDigits) {
    // A whole value: all its digits and a fractional zero.
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else if (point > 0 && point < count) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  } else if (point <= 0 && point > kMinPlainPoint) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    // Far from 1: a mantissa and a plain exponent ("1e-7", "1.5e300").
    out += digits.front();
    if (count > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
}

std::string words_json(const std::vector<RecognizedWord>& words) {
  std::string out;
  out.reserve(2 + words.size() * 128);
  out += '[';
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& word = words[i];
    if (i) out += ',';
    out += "{\"text\":";
    append_json_string(out, word.text);
    out += ",\"bbox\":{\"x\":";
    append_json_number(out, word.bbox.x);
    out += ",\"y\":";
    append_json_number(out, word.bbox.y);
    out += ",\"width\":";
    append_json_number(out, word.bbox.width);
    out += ",\"height\":";
    append_json_number(out, word.bbox.height);
    out += ",\"rotation\":";
    append_json_number(out, word.bbox.rotation);
    out += "},\"conf\":";
    append_json_number(out, word.conf);
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace ocr
