// The fallback script message: the quick reader and the general reader against each other and
// against a strict JSON parser, each reader's head against its whole reading, then the decoded
// call against the head the admission reads.
#include "shell/bridge_message.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <source_location>
#include <string_view>

#include "shell/bridge.hpp"

namespace {

void check(bool condition, std::source_location where = std::source_location::current()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %u\n", static_cast<unsigned>(where.line()));
  std::abort();
}

bool same_head(const shell::MessageFields& a, const shell::MessageFields& b) {
  return a.call.command == b.call.command && a.call.key == b.call.key && a.kind == b.kind &&
         a.has_command == b.has_command && a.body_seen == b.body_seen &&
         a.body_is_bytes == b.body_is_bytes;
}

bool same(const shell::MessageFields& a, const shell::MessageFields& b) {
  return same_head(a, b) && a.call.headers == b.call.headers && a.call.body == b.call.body;
}

// A reader's head reads as its whole reading does, without the headers and the body.
void check_head(const std::optional<shell::MessageFields>& whole,
                const std::optional<shell::MessageFields>& head) {
  check(whole.has_value() == head.has_value());
  if (!head) return;
  check(same_head(*whole, *head));
  check(head->call.headers.empty());
  check(head->call.body == shell::RequestBody(std::vector<std::uint8_t>{}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto strict = nlohmann::json::parse(text, nullptr, false);
  bool an_object = !strict.is_discarded() && strict.is_object();

  auto general = shell::read_json_message(text);
  // The general reader reads every well-formed object and nothing else; it refuses an object only
  // for a field the bridge reads with a value of the wrong type.
  if (!an_object) check(!general);
  if (an_object && !general) {
    bool wrong_type = false;
    for (auto& [name, value] : strict.items()) {
      if (shell::MessageFields::is_text_field(name)) wrong_type |= !value.is_string();
      if (name == "headers") {
        wrong_type |= !value.is_object();
        if (value.is_object()) {
          for (auto& header : value) wrong_type |= !header.is_string();
        }
      }
    }
    check(wrong_type);
  }
  if (general) {
    // The last of a repeated field, as in the DOM.
    check(general->call.command == strict.value("command", std::string()));
    check(general->has_command == strict.contains("command"));
    check(general->body_seen == strict.contains("body"));
    if (strict.contains("body")) {
      auto& body = strict["body"];
      bool bytes = body.is_array();
      for (auto& element : body) {
        bytes = bytes && element.is_number_unsigned() && element.get<std::uint64_t>() <= 255;
      }
      check(general->body_is_bytes == bytes);
      if (bytes) {
        check(std::get<std::vector<std::uint8_t>>(general->call.body) ==
              body.get<std::vector<std::uint8_t>>());
      }
    }
  }

  // What the quick reader takes, the general reader reads the same way.
  auto plain = shell::read_plain_message(text);
  if (plain) {
    check(an_object);
    check(general && same(*plain, *general));
  }

  check_head(general, shell::read_json_message(text, shell::MessageReading::Head));
  check_head(plain, shell::read_plain_message(text, shell::MessageReading::Head));

  auto call = shell::parse_message(text);
  if (!general) check(!call && call.error().text == "Invalid message");
  if (call && general && general->kind == "bytes") {
    check(std::get<std::vector<std::uint8_t>>(call->body) ==
          std::get<std::vector<std::uint8_t>>(general->call.body));
  }
  if (call) check(!call->headers.contains(shell::INVOKE_KEY_HEADER));

  // The admission judges the call read whole: the same command and key, or the same refusal.
  auto head = shell::read_message_head(text);
  check(head.has_value() == call.has_value());
  if (call) {
    check(head->command == call->command && head->key == call->key);
  } else {
    check(head.error().text == call.error().text);
  }
  return 0;
}
