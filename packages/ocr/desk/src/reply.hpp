// The command's reply: the recognised words written straight out as compact JSON text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "packages/ocr/desk/src/vision.hpp"

namespace ocr {

// [{"text":…,"bbox":{"x":…,"y":…,"width":…,"height":…,"rotation":…},"conf":…},…]
std::string words_json(const std::vector<RecognizedWord>& words);

// A JSON string: \" \\ \b \t \n \f \r, \u00xx below U+0020, everything else as it is.
void append_json_string(std::string& out, std::string_view text);

// The shortest digits that read back as the same double: written out in full with a fractional
// zero on whole values up to 16 digits ("125.0", "100000.0"), in full from 0.00001 up ("0.1",
// "141.42"), and with a plain exponent beyond ("1e-7", "1e16"); null when not finite.
void append_json_number(std::string& out, double value);

}  // namespace ocr
