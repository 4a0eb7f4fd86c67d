// Decoding bridge requests: the command from the scheme URI, a body by its content type, and the
// fallback script message, whose byte arrays are read straight into bytes (a general JSON DOM
// takes several times the fallback's time budget for 1 MiB of bytes). The message as the page
// script writes it takes the quick reader; any other form takes simdjson's.
#include <simdjson.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>

#include "shell/ascii.hpp"
#include "shell/bridge.hpp"
#include "shell/bridge_message.hpp"

namespace shell {

namespace {

using nlohmann::json;

namespace od = simdjson::ondemand;

// A JSON array of whole numbers 0..255, read straight into bytes.
bool read_byte_array(od::value value, std::vector<std::uint8_t>& bytes) {
  od::array array;
  if (value.get_array().get(array)) return false;
  for (auto element : array) {
    std::uint64_t number = 0;
    if (element.get_uint64().get(number) || number > 255) return false;
    bytes.push_back(static_cast<std::uint8_t>(number));
  }
  return true;
}

bool read_headers(od::value value, std::map<std::string, std::string>& headers) {
  od::object object;
  if (value.get_object().get(object)) return false;
  for (auto field : object) {
    std::string_view name, text;
    if (field.unescaped_key().get(name) || field.value().get_string().get(text)) return false;
    headers[ascii_lower(name)] = std::string(text);
  }
  return true;
}

// Reads the top-level fields in one forward pass; a byte body never becomes a JSON tree.
std::optional<MessageFields> read_any_message(std::string_view json_text) {
  simdjson::padded_string padded(json_text);
  od::parser parser;
  od::document document;
  od::object object;
  if (parser.iterate(padded).get(document) || document.get_object().get(object))
    return std::nullopt;
  MessageFields fields;
  for (auto field : object) {
    std::string_view name, text;
    od::value value;
    if (field.unescaped_key().get(name) || field.value().get(value)) return std::nullopt;
    if (MessageFields::is_text_field(name)) {
      if (value.get_string().get(text)) return std::nullopt;
      fields.set_text_field(name, text);
    } else if (name == "headers") {
      if (!read_headers(value, fields.call.headers)) return std::nullopt;
    } else if (name == "body") {
      fields.body_seen = true;
      std::vector<std::uint8_t> bytes;
      bytes.reserve(json_text.size() / 2);
      fields.body_is_bytes = read_byte_array(value, bytes);
      bytes.shrink_to_fit();
      fields.call.body = std::move(bytes);
    }
  }
  // Nothing may follow the object.
  if (!document.current_location().error()) return std::nullopt;
  return fields;
}

}  // namespace

Result<std::string> command_from_uri(std::string_view uri) {
  auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return fail("Invalid command URI");
  auto path = parsed->path();  // decoded
  if (path.starts_with("/")) path.erase(0, 1);
  if (path.empty()) return fail("Missing command");
  return path;
}

Result<RequestBody> body_from_bytes(std::string_view content_type,
                                    std::vector<std::uint8_t> bytes) {
  auto type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  auto lowered = ascii_lower(type);
  if (lowered == "application/octet-stream") return RequestBody(std::move(bytes));
  if (lowered == "application/json") {
    auto value = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded()) return fail("Invalid JSON body");
    return RequestBody(std::move(value));
  }
  return fail("Unsupported body type");
}

Result<MessageCall> parse_message(std::string_view json_text) {
  auto fields = read_plain_message(json_text);
  if (!fields) fields = read_any_message(json_text);
  if (!fields) return fail("Invalid message");
  auto& call = fields->call;
  if (!fields->has_command) return fail("Missing command");
  if (fields->kind == "bytes") {
    if (!fields->body_is_bytes) return fail("Invalid byte array body");
    return std::move(call);
  }
  if (fields->kind == "json") {
    // JSON payloads are small; a full parse also checks the whole text.
    auto whole = json::parse(json_text, nullptr, false);
    if (!whole.is_object()) return fail("Invalid message");
    call.body = fields->body_seen ? std::move(whole["body"]) : json();
    return std::move(call);
  }
  return fail("Unsupported body type");
}

}  // namespace shell
