// The fallback script message's top-level fields, as the two readers of bridge_decode.cpp give
// them. Internal to the bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge.hpp"

namespace shell {

// How much of the message a reader keeps. Both check the whole text alike and report the body's
// shape alike; the head keeps only the texts ("command", "key" and "kind"), not the headers and the
// body, so that a call that is refused has built nothing of them.
enum class MessageReading { Whole, Head };

struct MessageFields {
  MessageCall call;
  std::optional<std::string> kind;
  bool has_command = false;
  bool body_seen = false;
  bool body_is_bytes = false;

  // The fields whose value is a string: "command", "key" and "kind".
  static bool is_text_field(std::string_view name) {
    return name == "command" || name == "key" || name == "kind";
  }
  void set_text_field(std::string_view name, std::string_view text) {
    if (name == "command") {
      call.command = std::string(text);
      has_command = true;
    } else if (name == "key") {
      call.key = std::string(text);
    } else {
      kind = std::string(text);
    }
  }
};

// The quick reader for the message as the page script writes it: ASCII strings without escapes,
// the known fields only, and a body that is an array of byte values. Anything else gives
// nothing, and the general reader decides; what it reads, the general reader reads the same.
std::optional<MessageFields> read_plain_message(std::string_view json_text,
                                                MessageReading reading = MessageReading::Whole);
// The general reader: any well-formed JSON object; nothing for anything else, and for a text,
// "headers" or header value of the wrong type.
std::optional<MessageFields> read_json_message(std::string_view json_text,
                                               MessageReading reading = MessageReading::Whole);

}  // namespace shell
