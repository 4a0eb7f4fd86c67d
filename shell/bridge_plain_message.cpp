// A hand-written reader for the common shape of the fallback message, fast enough for a large
// page sent as an array of numbers (each byte is read once, nothing is built but the bytes).
#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/ascii.hpp"
#include "shell/bridge_message.hpp"

namespace shell {

namespace {

class PlainReader {
 public:
  PlainReader(std::string_view text, MessageReading reading)
      : at_(text.data()),
        end_(text.data() + text.size()),
        keep_(reading == MessageReading::Whole) {}

  std::optional<MessageFields> message() {
    MessageFields fields;
    if (!take('{')) return std::nullopt;
    if (!take('}')) {
      do {
        if (!field(fields)) return std::nullopt;
      } while (take(','));
      if (!take('}')) return std::nullopt;
    }
    skip_space();
    if (at_ != end_) return std::nullopt;
    return fields;
  }

 private:
  bool field(MessageFields& fields) {
    auto name = string();
    if (!name || !take(':')) return false;
    if (MessageFields::is_text_field(*name)) {
      auto text = string();
      if (!text) return false;
      fields.set_text_field(*name, *text);
      return true;
    }
    if (*name == "headers") return headers(fields.call.headers);
    if (*name == "body") {
      std::vector<std::uint8_t> bytes;
      if (!byte_array(bytes)) return false;
      fields.body_seen = true;
      fields.body_is_bytes = true;
      fields.call.body = std::move(bytes);  // empty for the head
      return true;
    }
    return false;
  }

  bool headers(std::map<std::string, std::string>& headers) {
    if (!take('{')) return false;
    headers.clear();  // a repeated field counts as given last
    if (take('}')) return true;
    do {
      auto name = string();
      if (!name || !take(':')) return false;
      auto text = string();
      if (!text) return false;
      if (keep_) headers[ascii_lower(*name)] = std::string(*text);
    } while (take(','));
    return take('}');
  }

  // Printable ASCII between quotes, no escapes.
  std::optional<std::string_view> string() {
    if (!take('"')) return std::nullopt;
    const char* start = at_;
    for (; at_ != end_; ++at_) {
      auto c = static_cast<unsigned char>(*at_);
      if (c == '"') return std::string_view(start, static_cast<std::size_t>(at_++ - start));
      if (c < 0x20 || c > 0x7e || c == '\\') return std::nullopt;
    }
    return std::nullopt;
  }

  // Whole numbers 0..255 in JSON's own form (no sign, fraction, exponent or leading zero). The
  // head checks them without keeping them.
  bool byte_array(std::vector<std::uint8_t>& bytes) {
    if (!take('[')) return false;
    if (take(']')) return true;
    // Every byte takes at least two characters of the array's text ("0,"), which ends at the
    // first "]" if it is an array of numbers at all.
    const void* close = std::memchr(at_, ']', static_cast<std::size_t>(end_ - at_));
    if (!close) return false;
    std::uint8_t ignored = 0;
    if (keep_)
      bytes.resize(static_cast<std::size_t>(static_cast<const char*>(close) - at_) / 2 + 1);
    auto* out = keep_ ? bytes.data() : &ignored;
    const char* at = at_;
    for (;;) {
      while (at != end_ && is_space(*at)) ++at;
      if (at == end_ || !is_digit(*at)) return false;
      unsigned value = digit(*at++);
      if (value != 0) {
        for (int more = 0; more < 2 && at != end_ && is_digit(*at); ++more)
          value = value * 10 + digit(*at++);
        if (value > 255) return false;
      }
      if (at != end_ && (is_digit(*at) || *at == '.' || *at == 'e' || *at == 'E')) return false;
      *out = static_cast<std::uint8_t>(value);
      if (keep_) ++out;
      while (at != end_ && is_space(*at)) ++at;
      if (at == end_) return false;
      if (*at == ',') {
        ++at;
        continue;
      }
      if (*at++ != ']') return false;
      break;
    }
    at_ = at;
    if (keep_) {
      bytes.resize(static_cast<std::size_t>(out - bytes.data()));
      bytes.shrink_to_fit();
    }
    return true;
  }

  static unsigned digit(char c) { return static_cast<unsigned>(c - '0'); }
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  void skip_space() {
    while (at_ != end_ && is_space(*at_)) ++at_;
  }

  // Skips white space, then the character if it is next.
  bool take(char c) {
    skip_space();
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  const char* at_;
  const char* end_;
  bool keep_;  // the headers and the body, or only the head
};

}  // namespace

std::optional<MessageFields> read_plain_message(std::string_view json_text,
                                                MessageReading reading) {
  return PlainReader(json_text, reading).message();
}

}  // namespace shell
