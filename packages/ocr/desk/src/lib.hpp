// The "ocr" extension: pages send a page image and receive the words recognised on it.
#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/ocr/desk/src/vision.hpp"
#include "shell/plugin.hpp"

namespace ocr {

// The largest accepted page width and height, in pixels.
inline constexpr std::uint32_t MAX_PAGE_SIDE_PX = 16384;

using Words = std::vector<RecognizedWord>;

// The command handler: takes exactly "recognize" and answers it from a detached task.
bool ocr_invoke_handler(shell::CommandRequest request);
// The extension, named "ocr", with only its command handler.
shell::ShellPlugin ocr_plugin();

// The command's body: checks the request, reads the page with `recognizer` on the blocking pool
// and gives the words, or the error text the call is rejected with. The page's bytes are taken
// out of the request's body, not copied.
asio::awaitable<std::expected<Words, std::string>> recognize(shell::CommandRequest& request,
                                                             const PageRecognizer& recognizer);

// The request's checks: the page that the body and the size headers' values make, nothing for an
// empty body (answered with no words), or the error text. The body's bytes move into the page.
std::expected<std::optional<PageImage>, std::string> checked_page(
    shell::RequestBody body, std::optional<std::string_view> width_text,
    std::optional<std::string_view> height_text);

// A size header's value: a whole number from 1 to MAX_PAGE_SIDE_PX.
std::expected<std::uint32_t, std::string> parse_page_dimension(
    std::optional<std::string_view> value);

// The bytes of a JSON-array body: every element a non-negative integer up to 255.
std::optional<std::vector<std::uint8_t>> json_byte_array(const shell::Json& body);

}  // namespace ocr
