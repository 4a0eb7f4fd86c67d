// The zoom file reader: the text checks one by one against plain reference readings, then the
// whole file read through FileZoomStore.
#include "src/zoom_text.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "src/zoom.hpp"

namespace {

using namespace tamrok_desktop;

void check(bool condition) {
  if (!condition) std::abort();
}

// Well-formed UTF-8 by decoding each sequence and checking the code point, the way the standard
// defines it (shortest form, no surrogates, at most U+10FFFF).
bool reference_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80           ? 1
                         : (b >> 5) == 0x6  ? 2
                         : (b >> 4) == 0xE  ? 3
                         : (b >> 3) == 0x1E ? 4
                                            : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < SMALLEST[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The length of the White_Space character at the start of `text`, by its UTF-8 bytes, or 0.
std::size_t white_space_length(std::string_view text) {
  constexpr std::string_view OTHERS[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80",
                                         "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                         "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (text.empty()) return 0;
  if ((text[0] >= 0x09 && text[0] <= 0x0D) || text[0] == ' ') return 1;
  for (auto other : OTHERS) {
    if (text.starts_with(other)) return other.size();
  }
  // U+2000 to U+200A: E2 80 80 to E2 80 8A.
  if (text.size() >= 3 && text.starts_with("\xE2\x80") &&
      static_cast<unsigned char>(text[2]) >= 0x80 && static_cast<unsigned char>(text[2]) <= 0x8A) {
    return 3;
  }
  return 0;
}

bool starts_with_white_space(std::string_view text) {
  return white_space_length(text) != 0;
}

bool ends_with_white_space(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    auto tail = text.substr(text.size() - length);
    if (white_space_length(tail) == length) return true;
  }
  return false;
}

void check_decimal(std::string_view text) {
  auto value = parse_decimal(text);
  if (!value) return;
  // Only signs, digits, a point, an exponent mark, or the words for infinity and not-a-number.
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view unsigned_text = lower;
  if (unsigned_text.starts_with('+') || unsigned_text.starts_with('-'))
    unsigned_text.remove_prefix(1);
  if (unsigned_text == "inf" || unsigned_text == "infinity") {
    check(std::isinf(*value) && std::signbit(*value) == lower.starts_with('-'));
    return;
  }
  if (unsigned_text == "nan") {
    check(std::isnan(*value));
    return;
  }
  check(unsigned_text.find_first_not_of("0123456789.e+-") == std::string_view::npos);
  check(!unsigned_text.empty() && unsigned_text[0] != 'e');
  // The C library's reading of the same text agrees wherever it is a normal number; out of that
  // range the reader gives an infinity or a zero of the same sign.
  std::string copy(text);
  double expected = std::strtod(copy.c_str(), nullptr);
  if (std::isnormal(expected) && std::abs(expected) <= std::numeric_limits<double>::max()) {
    check(*value == expected);
  } else if (std::isinf(expected)) {
    check(*value == expected);
  } else {
    check(*value == 0.0 || *value == expected);
    check(std::signbit(*value) == std::signbit(expected));
  }
}

// The input as a regular file: a memory file reopened through /proc, rewritten for each input.
std::string memory_file() {
  static const int fd = ::memfd_create("zoom", 0);
  check(fd >= 0);
  return "/proc/self/fd/" + std::to_string(fd);
}

void write_memory_file(std::string_view bytes) {
  auto path = memory_file();
  int fd = std::stoi(path.substr(path.rfind('/') + 1));
  check(::ftruncate(fd, 0) == 0);
  check(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  bool valid = is_valid_utf8(text);
  check(valid == reference_utf8(text));

  std::optional<std::size_t> expected_level;
  if (valid) {
    auto trimmed = trim_white_space(text);
    // A window of the text, valid on its own, with no white space at either end, and stable.
    check(trimmed.data() >= text.data() &&
          trimmed.data() + trimmed.size() <= text.data() + text.size());
    check(reference_utf8(trimmed));
    check(!starts_with_white_space(trimmed) && !ends_with_white_space(trimmed));
    check(trim_white_space(trimmed) == trimmed);
    // What was cut off is white space only.
    auto start = static_cast<std::size_t>(trimmed.data() - text.data());
    for (auto cut : {text.substr(0, start), text.substr(start + trimmed.size())}) {
      for (std::size_t i = 0, length = 0; i < cut.size(); i += length) {
        length = white_space_length(cut.substr(i));
        check(length != 0);
      }
    }
    check_decimal(trimmed);
    if (auto value = parse_decimal(trimmed)) {
      expected_level = std::isfinite(*value) ? nearest_zoom_index(*value) : DEFAULT_ZOOM_INDEX;
      check(*expected_level < ZOOM_LEVELS.size());
    }
  }
  check_decimal(text);

  write_memory_file(text);
  auto level = FileZoomStore(memory_file()).load();
  if (size > MAX_ZOOM_FILE_SIZE) {
    check(!level);
  } else {
    check(level == expected_level);
  }
  return 0;
}
