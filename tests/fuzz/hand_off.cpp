// The message a second launch hands to the running instance: parse_hand_off against a reference
// reading of the format written independently, and a round trip through hand_off_message.
#include "shell/extensions/hand_off.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using shell::LaunchActivation;
using shell::SecondLaunch;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string_view> split_at_nul(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

bool reference_text(std::string_view value) {
  if (value.empty() || value.size() > shell::MAX_ACTIVATION_BYTES) return false;
  for (char c : value) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x1f || b == 0x7f) return false;
  }
  return true;
}

// The format read byte by byte: fields "\0NAME=VALUE\0" first, then the folder up to the first
// NUL, which must be doubled; then the arguments, which split at every NUL into the arguments
// with an empty piece between each two.
std::optional<SecondLaunch> reference_reading(std::string_view message) {
  SecondLaunch launch;
  std::size_t at = 0;
  while (at + 1 < message.size() && message[at] == '\0' && message[at + 1] != '\0') {
    std::size_t end = at + 1;
    while (end < message.size() && message[end] != '\0') ++end;
    if (end == message.size()) return std::nullopt;
    std::string_view field = message.substr(at + 1, end - at - 1);
    at = end + 1;
    std::size_t equals = 0;
    while (equals < field.size() && field[equals] != '=') ++equals;
    if (equals == field.size()) return std::nullopt;
    std::string_view value = field.substr(equals + 1);
    std::string* slot = nullptr;
    if (field.substr(0, equals) == "DESKTOP_STARTUP_ID") slot = &launch.activation.startup_id;
    if (field.substr(0, equals) == "XDG_ACTIVATION_TOKEN") {
      slot = &launch.activation.activation_token;
    }
    if (slot == nullptr || !slot->empty() || !reference_text(value)) return std::nullopt;
    *slot = std::string(value);
  }
  std::string_view rest = message.substr(at);
  std::size_t nul = 0;
  while (nul < rest.size() && rest[nul] != '\0') ++nul;
  if (nul + 1 >= rest.size() || rest[nul + 1] != '\0') return std::nullopt;
  launch.working_dir = std::string(rest.substr(0, nul));
  rest.remove_prefix(nul + 2);
  if (rest.empty()) return launch;
  auto pieces = split_at_nul(rest);
  if (pieces.size() % 2 == 0) return std::nullopt;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i % 2 == 1 && !pieces[i].empty()) return std::nullopt;
    if (i % 2 == 0) launch.arguments.emplace_back(pieces[i]);
  }
  return launch;
}

bool same(const SecondLaunch& a, const SecondLaunch& b) {
  return a.working_dir == b.working_dir && a.arguments == b.arguments &&
         a.activation == b.activation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view message(reinterpret_cast<const char*>(data), size);
  auto parsed = shell::parse_hand_off(message);
  auto expected = reference_reading(message);
  check(parsed.has_value() == expected.has_value());
  if (!parsed) return 0;
  check(same(*parsed, *expected));

  std::string written = shell::hand_off_message(*parsed);
  auto again = shell::parse_hand_off(written);
  check(again.has_value() && same(*again, *parsed));
  // A message without fields is what an older second launch writes: it reads back byte for byte.
  bool has_fields = size >= 2 && message[0] == '\0' && message[1] != '\0';
  if (!has_fields) {
    check(parsed->activation.empty());
    check(written == message);
  }
  return 0;
}
