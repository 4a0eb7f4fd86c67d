#include "packages/ocr/desk/src/reply.hpp"

#include <charconv>
#include <cmath>

namespace ocr {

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
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string_view text(buffer, end - buffer);
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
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
