// A bridge scheme request before and while its body is read: the URI and headers as the engine
// gives them, the stated length, and the body in pieces of the sizes the input asks for.
// Input: the URI, then one "name:value" header a line, an empty line, then the body; the body's
// first byte cuts it into pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <source_location>
#include <string>
#include <string_view>

#include "shell/ascii.hpp"
#include "shell/bridge.hpp"
#include "shell/bridge_body.hpp"

namespace {

void check(bool condition, std::source_location where = std::source_location::current()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %u\n", static_cast<unsigned>(where.line()));
  std::abort();
}

std::string_view next_line(std::string_view& text) {
  auto end = text.find('\n');
  auto line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto uri = next_line(input);
  std::map<std::string, std::string> headers;
  while (!input.empty()) {
    auto line = next_line(input);
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers[shell::ascii_lower(line.substr(0, colon))] = std::string(line.substr(colon + 1));
  }
  auto body = input;

  auto request = shell::read_scheme_request(uri, headers, "main");
  if (!request) return 0;
  auto& call = request->call;
  // The key and the length stay with the bridge; everything else goes on as it came.
  check(!call.headers.contains(shell::INVOKE_KEY_HEADER));
  check(!call.headers.contains(shell::BODY_LENGTH_HEADER));
  check(call.headers.size() + headers.contains(shell::INVOKE_KEY_HEADER) +
            headers.contains(shell::BODY_LENGTH_HEADER) ==
        headers.size());
  if (auto key = headers.find(shell::INVOKE_KEY_HEADER); key != headers.end()) {
    check(call.presented_key == key->second);
  } else {
    check(!call.presented_key);
  }
  if (request->stated_length) {
    auto& text = headers.at(shell::BODY_LENGTH_HEADER);
    check(!text.empty() &&
          std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
  }
  check(call.caller_url == (headers.contains("origin") ? headers.at("origin") : std::string()));
  check(!call.command.empty());

  // The real limit is only asked about; the body itself is read under a small one.
  shell::BodyBuffer real(request->stated_length);
  check(real.too_large_from_the_start() == (request->stated_length > shell::MAX_BODY));

  const shell::BodyLimits limits{.max = 64, .chunk = 8};
  shell::BodyBuffer buffer(request->stated_length, limits);
  std::size_t most =
      std::min<std::uint64_t>(request->stated_length.value_or(limits.max), limits.max);
  std::size_t piece = body.empty() ? 1 : static_cast<unsigned char>(body[0]) % 13 + 1;
  std::size_t sent = 0;
  bool passed = true;
  while (sent < body.size()) {
    auto room = buffer.room();
    check(!room.empty() && room.size() <= limits.chunk);
    auto got = std::min({piece, room.size(), body.size() - sent});
    std::copy_n(body.data() + sent, got, room.data());
    sent += got;
    if (!buffer.add(got)) {
      passed = false;
      break;
    }
  }
  check(passed == (body.size() <= most));
  if (passed) {
    auto bytes = std::move(buffer).take();
    check(std::equal(bytes.begin(), bytes.end(), body.begin(), body.end(),
                     [](std::uint8_t a, char b) { return a == static_cast<unsigned char>(b); }));
  } else {
    check(sent == most + 1);
  }
  return 0;
}
