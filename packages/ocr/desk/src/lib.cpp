/*
 * Serves the "ocr" command "recognize": it checks the page the call sends and reads the words on
 * it away from the async thread. ocr_invoke_handler claims the command and spawns
 * answer_recognize. That task gets a recognizer from tesseract_recognizer, awaits recognize and
 * replies with the words as JSON or with the error text. recognize reads the x-width and x-height
 * headers, takes the body out of the request, lets checked_page validate it, then runs
 * recognize_page on the blocking pool. An empty body is answered with no words before the headers
 * are looked at.
 */
#include "packages/ocr/desk/src/lib.hpp"

#include <utility>

#include "packages/ocr/desk/src/reply.hpp"
#include "packages/ocr/desk/src/tesseract_recognizer.hpp"
#include "packages/ocr/desk/src/unicode_text.hpp"
#include "shell/runtime.hpp"

namespace ocr {

namespace {

const std::string not_page_bytes = "recognize takes the page's RGBA bytes";

std::string bad_page_size() {
  // For example, this gives "page size must be 1–16384 px (x-width, x-height)" with the current
  // limit.
  return "page size must be 1\u2013" + std::to_string(MAX_PAGE_SIDE_PX) + " px (x-width, x-height)";
}

std::string wrong_byte_count(std::size_t bytes, std::uint32_t width, std::uint32_t height) {
  return std::to_string(bytes) + " bytes is not a " + std::to_string(width) + " \u00d7 " +
         std::to_string(height) + " RGBA page";
}

// The page's bytes from the body, which goes with the call (a decoded JSON array is freed here).
std::optional<std::vector<std::uint8_t>> page_bytes(shell::RequestBody body) {
  if (auto* raw = std::get_if<std::vector<std::uint8_t>>(&body)) return std::move(*raw);
  return json_byte_array(std::get<shell::Json>(body));
}

asio::awaitable<void> answer_recognize(shell::CommandRequest request) {
  const auto recognizer = tesseract_recognizer();
  auto words = co_await recognize(request, recognizer);
  if (words) {
    shell::reply_json(request, words_json(*words));
  } else {
    shell::reply_error(request, std::move(words.error()));
  }
}

}  // namespace

bool ocr_invoke_handler(shell::CommandRequest request) {
  if (shell::command_name(request) != "recognize") return false;
  auto& runtime = shell::app_runtime(request.app);
  // The request moves into the coroutine; true is returned at once and the reply comes later from
  // the task.
  shell::spawn_async_task(runtime, answer_recognize(std::move(request)));
  return true;
}

shell::ShellPlugin ocr_plugin() {
  auto plugin = shell::new_plugin("ocr", ocr_invoke_handler);
  if (!plugin) shell::fatal(plugin.error().text);
  return std::move(*plugin);
}

std::optional<std::vector<std::uint8_t>> json_byte_array(const shell::Json& body) {
  if (!body.is_array()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(body.size());
  for (const auto& element : body) {
    // A negative number, a fraction, a string or a nested value anywhere makes the whole body
    // refused.
    if (!element.is_number_unsigned()) return std::nullopt;
    auto value = element.get<std::uint64_t>();
    if (value > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

std::expected<std::uint32_t, std::string> parse_page_dimension(
    std::optional<std::string_view> value) {
  if (!value) return std::unexpected(bad_page_size());
  auto text = trim_white_space(*value);
  // Accepts surrounding white space, one optional "+" and leading zeros: " +0640 " gives 640, and
  // "-5" fails on its "-" in the loop.
  if (text.empty() || text == "+" || text == "-") return std::unexpected(bad_page_size());
  if (text.front() == '+') text.remove_prefix(1);
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::unexpected(bad_page_size());
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // Stopping once the value passes 2^32-1 keeps the uint64 from overflowing on a long digit
    // string; the range check below refuses such a value anyway.
    if (number > 0xFFFFFFFFu) return std::unexpected(bad_page_size());
  }
  if (number < 1 || number > MAX_PAGE_SIDE_PX) return std::unexpected(bad_page_size());
  return static_cast<std::uint32_t>(number);
}

std::expected<std::optional<PageImage>, std::string> checked_page(
    shell::RequestBody body, std::optional<std::string_view> width_text,
    std::optional<std::string_view> height_text) {
  // 1. The bytes: raw as they are, or decoded from a JSON array.
  auto bytes = page_bytes(std::move(body));
  if (!bytes) return std::unexpected(not_page_bytes);

  // 3-5. The size headers, judged only when there is a page.
  if (bytes->empty()) return std::nullopt;
  auto width = parse_page_dimension(width_text);
  if (!width) return std::unexpected(std::move(width.error()));
  auto height = parse_page_dimension(height_text);
  if (!height) return std::unexpected(std::move(height.error()));

  // 6. The byte count.
  if (bytes->size() != std::uint64_t{*width} * *height * 4) {
    return std::unexpected(wrong_byte_count(bytes->size(), *width, *height));
  }

  // 7. The bytes move into the page: a page may be a gigabyte.
  return PageImage{std::move(*bytes), *width, *height};
}

asio::awaitable<std::expected<Words, std::string>> recognize(shell::CommandRequest& request,
                                                             const PageRecognizer& recognizer) {
  // 1-7. The page from the body, taken out of the request, and the size headers.
  auto width_text = shell::request_header(request, "x-width");
  auto height_text = shell::request_header(request, "x-height");
  auto checked = checked_page(shell::take_request_body(request), width_text, height_text);
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  // No page means an empty word list, not an error.
  if (!*checked) co_return Words{};

  // 8-9. The page, read on the blocking pool.
  auto page = std::move(**checked);
  auto& runtime = shell::app_runtime(request.app);
  // The lambda owns the page and a copy of the recognizer, so neither depends on the request or on
  // the caller's reference while the pool runs it.
  auto task = shell::spawn_blocking_task(runtime, [page = std::move(page), recognizer]() mutable {
    return recognize_page(std::move(page), recognizer);
  });
  auto outcome = co_await shell::await_task(std::move(task));
  // A task that fails ends the call with the task's error text.
  if (!outcome) co_return std::unexpected(std::move(outcome.error().text));
  co_return std::move(*outcome);
}

}  // namespace ocr
