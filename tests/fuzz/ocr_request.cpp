// The recognize command's request checks: the body (raw bytes or a JSON array of bytes) and the
// "x-width" and "x-height" headers, against a plain reference reading of the same rules.
//
// Input: one flag byte (bit 0: the body is JSON text; bit 1: "x-width" is sent; bit 2:
// "x-height" is sent), then the width value, a line feed, the height value, a line feed, and the
// body. Missing pieces are empty.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/ocr/desk/src/lib.hpp"
#include "shell/shell_state.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

void check(bool condition) {
  if (!condition) std::abort();
}

const std::string page_size_text = "page size must be 1\u201316384 px (x-width, x-height)";

// A size header as the rules read it: spaces and tabs trimmed (request_header lets no other white
// space through), one optional "+", then decimal digits only, from 1 to 16384.
std::optional<std::uint32_t> reference_dimension(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  auto text = *value;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text.size() > 5) return std::nullopt;
  std::uint32_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  if (number < 1 || number > 16384) return std::nullopt;
  return number;
}

// The page bytes of a JSON body: an array of unsigned integers up to 255.
std::optional<Bytes> reference_bytes(const shell::Json& body) {
  if (!body.is_array()) return std::nullopt;
  Bytes bytes;
  for (const auto& element : body) {
    if (element.type() != shell::Json::value_t::number_unsigned) return std::nullopt;
    if (element.get<std::uint64_t>() > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
  }
  return bytes;
}

shell::ShellApp& app() {
  static shell::ShellApp app(std::make_shared<shell::ShellState>());
  return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  auto take_line = [&rest] {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
  };
  const auto width_value = take_line();
  const auto height_value = take_line();
  const auto body_text = rest;

  // The request as the command channel hands it over.
  shell::CommandRequest request{.app = app(),
                                .command = "recognize",
                                .body = Bytes(body_text.begin(), body_text.end()),
                                .headers = {},
                                .window_label = "main",
                                .webview_label = "main",
                                .grants = {},
                                .answerer = nullptr};
  if (flags & 1) {
    // What the bridge's JSON reader makes of it; text it cannot read stays a JSON string.
    auto parsed = shell::Json::parse(body_text.begin(), body_text.end(), nullptr, false);
    request.body = parsed.is_discarded() ? shell::Json(std::string(body_text)) : std::move(parsed);
  }
  if (flags & 2) request.headers["x-width"] = std::string(width_value);
  if (flags & 4) request.headers["x-height"] = std::string(height_value);

  // The reference reading.
  std::optional<Bytes> bytes;
  if (auto* raw = std::get_if<Bytes>(&request.body)) {
    bytes = *raw;
  } else {
    bytes = reference_bytes(std::get<shell::Json>(request.body));
  }
  const auto width_text = shell::request_header(request, "x-width");
  const auto height_text = shell::request_header(request, "x-height");
  const auto width = reference_dimension(width_text);
  const auto height = reference_dimension(height_text);

  // The size reader agrees with the reference on both headers.
  for (auto [text, expected] : {std::pair{width_text, width}, std::pair{height_text, height}}) {
    auto parsed = ocr::parse_page_dimension(text);
    check(parsed.has_value() == expected.has_value());
    if (parsed) check(*parsed == *expected);
    if (!parsed) check(parsed.error() == page_size_text);
  }

  auto checked = ocr::checked_page(shell::take_request_body(request), width_text, height_text);
  if (!bytes) {
    check(!checked && checked.error() == "recognize takes the page's RGBA bytes");
  } else if (bytes->empty()) {
    check(checked && !checked->has_value());
  } else if (!width || !height) {
    check(!checked && checked.error() == page_size_text);
  } else if (bytes->size() != std::uint64_t{*width} * *height * 4) {
    check(!checked && checked.error() == std::to_string(bytes->size()) + " bytes is not a " +
                                             std::to_string(*width) + " \u00d7 " +
                                             std::to_string(*height) + " RGBA page");
  } else {
    check(checked && checked->has_value());
    const auto& page = **checked;
    check(page.width == *width && page.height == *height && page.bytes == *bytes);
  }
  return 0;
}
