/*
 * Reads JSON text straight into a byte vector through a SAX reader instead of building a JSON
 * value. The parser calls the reader for each token; only the outer array's start and end and
 * unsigned numbers up to 255 at depth one return true, and any other event stops the parse.
 * decode_byte_array then checks that exactly one array was opened and closed. For example,
 * "[1,255]" gives {1, 255}, "[]" gives an empty vector, and "[256]", "[-1]", "[[1]]" or "[1.0]"
 * give nothing.
 */
#include "shell/byte_array.hpp"

#include <nlohmann/json.hpp>

namespace shell {

namespace {

// Accepts one array of small unsigned integers and nothing else.
class ByteArrayReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ByteArrayReader(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  bool start_array(std::size_t) override {
    // A second array, nested or following, is refused here.
    if (depth_ != 0 || started_) return false;
    started_ = true;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (depth_ != 1 || value > 255) return false;
    bytes_.push_back(static_cast<std::uint8_t>(value));
    return true;
  }
  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool string(string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return false; }
  bool key(string_t&) override { return false; }
  bool end_object() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  bool complete() const { return started_ && depth_ == 0; }

 private:
  std::vector<std::uint8_t>& bytes_;
  int depth_ = 0;
  bool started_ = false;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_byte_array(std::string_view json_text) {
  std::vector<std::uint8_t> bytes;
  // A starting capacity only; any array length still works.
  bytes.reserve(json_text.size() / 4);
  ByteArrayReader reader(bytes);
  try {
    // The last argument asks the parser to reject any text left after the array.
    if (!nlohmann::json::sax_parse(json_text, &reader, nlohmann::json::input_format_t::json,
                                   true)) {
      return std::nullopt;
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  // Text holding no array at all never sets started_.
  if (!reader.complete()) return std::nullopt;
  return bytes;
}

}  // namespace shell
