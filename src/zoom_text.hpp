// Reading the zoom file's text: UTF-8 check, white-space trim and the decimal number form.
#pragma once

#include <optional>
#include <string_view>

namespace tamrok_desktop {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// `text` (valid UTF-8) without the Unicode White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// An optional sign, then digits with at most one point (at least one digit) and an optional
// exponent, or inf, infinity or nan in any case. Nothing else. Out-of-range magnitudes give an
// infinity or zero.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace tamrok_desktop
