// Decoding bridge requests: the command from the scheme URI, a body by its content type, and the
// fallback script message. The message as the page script writes it takes the quick reader of
// bridge_plain_message.cpp; any other form takes a strict streaming JSON reader that reads a byte
// array straight into bytes (a JSON DOM of a large byte array takes far more time and memory).
// Both read in one pass; a field given twice counts as given last, as in a JSON DOM.
#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>
#include <charconv>

#include "shell/ascii.hpp"
#include "shell/bridge.hpp"
#include "shell/bridge_message.hpp"

namespace shell {

namespace {

using nlohmann::json;

// Streaming events of a whole message, read in text order. A field given twice counts as given
// last, so a value of the wrong type refuses the message only if no later value of that field
// mends it. Returning false stops the parse where the message is refused whatever follows.
class MessageSax : public nlohmann::json_sax<json> {
 public:
  explicit MessageSax(MessageReading reading) : keep_(reading == MessageReading::Whole) {}

  MessageFields fields;

  // After the whole text: the fields, unless one the bridge reads kept a value of the wrong type.
  std::optional<MessageFields> result() && {
    if (std::ranges::any_of(wrong_type_, [](bool wrong) { return wrong; })) return std::nullopt;
    return std::move(fields);
  }

  bool null() override { return other_value(); }
  bool boolean(bool) override { return other_value(); }
  bool number_integer(number_integer_t) override { return other_value(); }
  bool number_float(number_float_t, const string_t&) override { return other_value(); }
  bool binary(binary_t&) override { return other_value(); }
  bool number_unsigned(number_unsigned_t value) override {
    if (depth_ == 2 && field_ == Field::Body && value <= 255) {
      if (keep_ && fields.body_is_bytes) bytes().push_back(static_cast<std::uint8_t>(value));
      return true;
    }
    return other_value();
  }
  bool string(string_t& text) override {
    if (depth_ == 1 && is_text(field_)) {
      fields.set_text_field(name_, text);
      wrong_type_[slot(field_)] = false;
      return true;
    }
    if (depth_ == 2 && field_ == Field::Headers) {
      if (keep_) fields.call.headers[ascii_lower(header_)] = text;
      return true;
    }
    return other_value();
  }

  bool start_object(std::size_t) override {
    if (depth_ == 1 && field_ == Field::Headers) {
      fields.call.headers.clear();
      wrong_type_[slot(Field::Headers)] = false;
    } else if (depth_ > 0 && !other_value()) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      name_ = name;
      field_ = field_of(name);
    } else if (depth_ == 2 && field_ == Field::Headers && keep_) {
      header_ = name;
    }
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && field_ == Field::Body) {
      fields.body_seen = true;
      fields.body_is_bytes = true;
      fields.call.body = std::vector<std::uint8_t>{};
    } else if (!other_value()) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Field { Command, Key, Kind, Headers, Body, Other };
  static Field field_of(std::string_view name) {
    if (name == "command") return Field::Command;
    if (name == "key") return Field::Key;
    if (name == "kind") return Field::Kind;
    if (name == "headers") return Field::Headers;
    if (name == "body") return Field::Body;
    return Field::Other;
  }
  static bool is_text(Field field) {
    return field == Field::Command || field == Field::Key || field == Field::Kind;
  }
  static std::size_t slot(Field field) { return static_cast<std::size_t>(field); }
  std::vector<std::uint8_t>& bytes() {
    return std::get<std::vector<std::uint8_t>>(fields.call.body);
  }

  // Any value (or the start of one) other than those the fields expect where they expect them.
  bool other_value() {
    if (depth_ == 0) return false;  // the message is not an object
    if (depth_ == 1) {
      if (is_text(field_)) wrong_type_[slot(field_)] = true;
      if (field_ == Field::Headers) {
        fields.call.headers.clear();
        wrong_type_[slot(Field::Headers)] = true;
      }
      if (field_ == Field::Body) {
        fields.body_seen = true;
        fields.body_is_bytes = false;
        fields.call.body = std::vector<std::uint8_t>{};
      }
    } else if (depth_ == 2 && field_ == Field::Headers) {
      wrong_type_[slot(Field::Headers)] = true;
    } else if (depth_ == 2 && field_ == Field::Body && fields.body_is_bytes) {
      fields.body_is_bytes = false;
      bytes().clear();
    }
    return true;
  }

  bool keep_;  // the headers and the body, or only the head
  int depth_ = 0;
  Field field_ = Field::Other;
  std::string name_;
  std::string header_;
  bool wrong_type_[4] = {};  // command, key, kind, headers
};

enum class BodyType { Bytes, Json, Unsupported };

// A scheme request's body by its media type (parameters after ";" and case aside).
BodyType body_type(std::string_view content_type) {
  auto type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  auto lowered = ascii_lower(type);
  if (lowered == "application/octet-stream") return BodyType::Bytes;
  if (lowered == "application/json") return BodyType::Json;
  return BodyType::Unsupported;
}

}  // namespace

std::optional<MessageFields> read_json_message(std::string_view json_text, MessageReading reading) {
  MessageSax sax(reading);
  if (!json::sax_parse(json_text, &sax)) return std::nullopt;
  return std::move(sax).result();
}

Result<std::string> command_from_uri(std::string_view uri) {
  auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return fail("Invalid command URI");
  // The page script sends the command as the query, where no path normalisation reaches it (a
  // path of "." or ".." is removed, whatever its encoding); the path form is read as well.
  std::string command = parsed->has_query() ? parsed->query() : parsed->path();  // decoded
  if (parsed->has_query() && !parsed->path().empty() && parsed->path() != "/") {
    return fail("Invalid command URI");
  }
  if (!parsed->has_query() && command.starts_with("/")) command.erase(0, 1);
  if (command.empty()) return fail("Missing command");
  return command;
}

Result<SchemeRequest> read_scheme_request(std::string_view uri,
                                          std::map<std::string, std::string> headers,
                                          const std::string& label) {
  auto command = command_from_uri(uri);
  if (!command) return std::unexpected(command.error());
  SchemeRequest request;
  auto& call = request.call;
  call.path = CallPath::Scheme;
  call.command = std::move(*command);
  call.window_label = label;
  call.webview_label = label;
  // The key goes no further than the bridge.
  if (auto key = headers.find(INVOKE_KEY_HEADER); key != headers.end()) {
    call.presented_key = std::move(key->second);
    headers.erase(key);
  }
  // The engine gives no length; the page states it. A text that is not a length states nothing.
  if (auto length = headers.find(BODY_LENGTH_HEADER); length != headers.end()) {
    std::uint64_t stated = 0;
    auto& text = length->second;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), stated);
    if (error == std::errc() && end == text.data() + text.size()) request.stated_length = stated;
    headers.erase(length);
  }
  if (auto type = headers.find("content-type"); type != headers.end()) {
    request.content_type = type->second;
  }
  if (auto origin = headers.find("origin"); origin != headers.end()) {
    call.caller_url = origin->second;
  }
  call.headers = std::move(headers);
  return request;
}

Result<void> check_body_type(std::string_view content_type) {
  if (body_type(content_type) == BodyType::Unsupported) return fail("Unsupported body type");
  return {};
}

Result<RequestBody> body_from_bytes(std::string_view content_type,
                                    std::vector<std::uint8_t> bytes) {
  switch (body_type(content_type)) {
    case BodyType::Bytes:
      return RequestBody(std::move(bytes));
    case BodyType::Json: {
      auto value = json::parse(bytes.begin(), bytes.end(), nullptr, false);
      if (value.is_discarded()) return fail("Invalid JSON body");
      return RequestBody(std::move(value));
    }
    case BodyType::Unsupported:
      break;
  }
  return fail("Unsupported body type");
}

namespace {

// The checks of either reading, in the order the page learns of them.
Result<MessageFields> read_message(std::string_view json_text, MessageReading reading) {
  auto fields = read_plain_message(json_text, reading);
  if (!fields) fields = read_json_message(json_text, reading);
  if (!fields) return fail("Invalid message");
  if (!fields->has_command) return fail("Missing command");
  if (fields->kind == "bytes") {
    if (!fields->body_is_bytes) return fail("Invalid byte array body");
  } else if (fields->kind != "json") {
    return fail("Unsupported body type");
  }
  return std::move(*fields);
}

}  // namespace

Result<MessageHead> read_message_head(std::string_view json_text) {
  auto fields = read_message(json_text, MessageReading::Head);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return MessageHead{std::move(fields->call.command), std::move(fields->call.key)};
}

Result<MessageCall> parse_message(std::string_view json_text) {
  auto fields = read_message(json_text, MessageReading::Whole);
  if (!fields) return std::unexpected(std::move(fields.error()));
  auto& call = fields->call;
  // The key goes no further than the bridge, in a header no more than in its own field.
  call.headers.erase(INVOKE_KEY_HEADER);
  if (fields->kind == "json") {
    // The text is a JSON object (the reading above checked it); the body is built from it whole.
    auto whole = json::parse(json_text, nullptr, false);
    if (!whole.is_object()) return fail("Invalid message");
    call.body = fields->body_seen ? std::move(whole["body"]) : json();
  }
  return std::move(call);
}

}  // namespace shell
