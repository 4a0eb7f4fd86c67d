/*
 * Turns the zoom file's bytes into a number. is_valid_utf8 rejects malformed text,
 * trim_white_space drops Unicode white space at both ends, and parse_decimal reads a strict
 * decimal form. split_decimal checks the form and saturates the exponent, from_chars does the
 * rounding, and when from_chars reports out of range, overflows tells an infinity from a zero.
 */
#include "src/zoom_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace tamrok_desktop {

namespace {

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The code point that starts at `text[at]`, in valid UTF-8, and its length in bytes.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
  auto byte = static_cast<unsigned char>(text[at]);
  // The lead byte alone gives the length, and its payload is the bits below the length marker: for
  // "é", bytes C3 A9, the length is 2, C3 & 1F is 3, and (3 << 6) | 29 is E9.
  std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return {c, length};
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  return std::ranges::equal(text, word, [](char a, char b) {
    // Only the text is lowered, so the word must be lowercase; the lengths must also match.
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// What a number of the accepted form is made of.
struct DecimalParts {
  std::string_view mantissa;  // digits with at most one point
  std::int64_t exponent = 0;  // saturated far beyond any double's range
};

std::optional<DecimalParts> split_decimal(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  DecimalParts parts{text.substr(0, i)};
  if (i == text.size()) return parts;
  if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
  ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  constexpr std::int64_t LIMIT = 1'000'000'000;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    // Each step stays at or below 10^9, so multiplying by ten never overflows: "1e99999999999"
    // gives an exponent of 10^9.
    parts.exponent = std::min(LIMIT, parts.exponent * 10 + (text[i] - '0'));
  }
  if (negative) parts.exponent = -parts.exponent;
  return parts;
}

// For a nonzero number too large or too small for a double: whether it is too large.
bool overflows(const DecimalParts& parts) {
  auto point = parts.mantissa.find('.');
  auto whole_digits =
      static_cast<std::int64_t>(point == std::string_view::npos ? parts.mantissa.size() : point);
  std::int64_t place = whole_digits;  // 10^(place - 1) is the leading digit's place value
  for (char c : parts.mantissa) {
    if (c == '.') continue;
    --place;
    if (c != '0') break;
  }
  // place is now the power of ten of the leading nonzero digit, and a sum of zero or more means a
  // magnitude of at least one: "5e400" gives 0 + 400, an infinity, while "0.005e-400" gives -3 -
  // 400, a zero.
  return place + parts.exponent >= 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  auto at = [&](std::size_t k) {
    // Past the end it gives 0, which fails every continuation range, so a cut-off sequence is
    // refused.
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  while (i < text.size()) {
    unsigned char b = at(0);
    std::size_t length = 0;
    if (b < 0x80) {
      length = 1;
    } else if (in(b, 0xC2, 0xDF)) {
      length = in(at(1), 0x80, 0xBF) ? 2 : 0;
    } else if (b == 0xE0) {
      // The narrowed second-byte ranges at E0, ED, F0 and F4 refuse overlong forms, surrogates and
      // code points above U+10FFFF; C0, C1 and F5 to FF keep length 0.
      length = in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (in(b, 0xE1, 0xEC) || in(b, 0xEE, 0xEF)) {
      length = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (b == 0xED) {
      length = in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (b == 0xF0) {
      length = in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    } else if (in(b, 0xF1, 0xF3)) {
      length = in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    } else if (b == 0xF4) {
      length = in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    auto [c, length] = decode(text, 0);
    if (!is_white_space(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Steps back from the last byte over continuation bytes to the lead byte of the last code
    // point.
    std::size_t start = text.size() - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    if (!is_white_space(decode(text, start).first)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::optional<double> parse_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  auto sign = [&](double value) { return negative ? -value : value; };
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    return sign(std::numeric_limits<double>::infinity());
  }
  // NaN is returned without the sign, so "-nan" also gives a plain NaN.
  if (equals_ignoring_case(text, "nan")) return std::numeric_limits<double>::quiet_NaN();

  auto parts = split_decimal(text);
  if (!parts) return std::nullopt;
  // The text is of the form from_chars reads; it only adds the rounding.
  double value = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // On out of range, from_chars leaves value unchanged, so the split parts decide the result.
  if (ec == std::errc::result_out_of_range) {
    value = overflows(*parts) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return sign(value);
}

}  // namespace tamrok_desktop
