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

// The shortest text that reads back as the same double, "125.0" on whole values; null when not
// finite.
void append_json_number(std::string& out, double value);

}  // namespace ocr
