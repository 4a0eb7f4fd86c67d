/*
 * Checks the JSON text that OCR replies are built from: how append_json_string escapes strings,
 * how append_json_number writes doubles, and how words_json lays out a list of recognized words.
 * The two helpers start from an empty string, so each case compares exactly what was appended. The
 * number and word tests also read their output back, to show that the text holds the same values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "packages/ocr/desk/src/reply.hpp"

namespace ocr {
namespace {

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

std::string json_number(double value) {
  std::string out;
  append_json_number(out, value);
  return out;
}

TEST(ReplyJson, EscapesStringsAsTheReplyFormatSays) {
  EXPECT_EQ(json_string("say \"hi\""), R"("say \"hi\"")");
  EXPECT_EQ(json_string("a\\b"), R"("a\\b")");
  EXPECT_EQ(json_string("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  EXPECT_EQ(json_string(std::string("\x00\x01\x0b\x1f", 4)), R"("\u0000\u0001\u000b\u001f")");
  // Slash and DEL stay as they are; only bytes below 0x20, the quote and the backslash are
  // escaped.
  EXPECT_EQ(json_string("/\x7f"), "\"/\x7f\"");
  EXPECT_EQ(json_string("\u00e9\u4e2d\U0001F600"), "\"\u00e9\u4e2d\U0001F600\"");
}

TEST(ReplyJson, WritesShortestRoundTripDoubles) {
  struct Case {
    double value;
    const char* text;
  };
  // Integral values keep a trailing .0. Plain notation runs from 1e-5 up to 1e15, and exponents
  // appear from 1e16 up and from 1e-6 down. NaN and both infinities become null, since JSON has no
  // token for them.
  for (auto [value, text] : std::initializer_list<Case>{
           {125, "125.0"},
           {0, "0.0"},
           {-0.0, "-0.0"},
           {141.4213562373095, "141.4213562373095"},
           {static_cast<double>(0.3f), "0.30000001192092896"},
           {0.1, "0.1"},
           {-45.5, "-45.5"},
           {100000, "100000.0"},
           {-3e5, "-300000.0"},
           {1e15, "1000000000000000.0"},
           {1e16, "1e16"},
           {1.5e300, "1.5e300"},
           {123.0e-3, "0.123"},
           {1e-5, "0.00001"},
           {1e-6, "1e-6"},  // the first value written with an exponent
           {2.5e-5, "0.000025"},
           {1e-7, "1e-7"},
           {-1.25e-10, "-1.25e-10"},
           {5e-324, "5e-324"},
           {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
           {std::numeric_limits<double>::quiet_NaN(), "null"},
           {std::numeric_limits<double>::infinity(), "null"},
           {-std::numeric_limits<double>::infinity(), "null"},
       }) {
    EXPECT_EQ(json_number(value), text);
    // Every finite value reads back as the same double.
    if (std::isfinite(value)) {
      // Exact equality shows that the shortest text still round-trips, e.g. 0.30000001192092896
      // for the widened 0.3f.
      EXPECT_EQ(std::strtod(text, nullptr), value) << text;
    }
  }
}

TEST(ReplyJson, WritesWordsCompactInFieldOrder) {
  EXPECT_EQ(words_json({}), "[]");
  std::vector<RecognizedWord> words{{"Hello", {125, 100, 250, 100, 0}, 0.5},
                                    {"\"q\"", {1.5, 2, 3, 4, -5.25}, 1}};
  // Keys come in the order text, bbox, conf, and within bbox as x, y, width, height, rotation,
  // with no spaces; conf 1 is still written as 1.0.
  EXPECT_EQ(words_json(words),
            R"([{"text":"Hello","bbox":{"x":125.0,"y":100.0,"width":250.0,"height":100.0,)"
            R"("rotation":0.0},"conf":0.5},{"text":"\"q\"","bbox":{"x":1.5,"y":2.0,"width":3.0,)"
            R"("height":4.0,"rotation":-5.25},"conf":1.0}])");
  // The text reads back as JSON with the same values.
  auto parsed = nlohmann::json::parse(words_json(words));
  EXPECT_EQ(parsed[1]["text"], "\"q\"");
  EXPECT_EQ(parsed[1]["bbox"]["rotation"].get<double>(), -5.25);
}

}  // namespace
}  // namespace ocr
