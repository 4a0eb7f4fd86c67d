// Byte payloads that arrive as JSON text: an array of integers 0 to 255, read straight into bytes
// without building a JSON value per element.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace shell {

// The bytes of `json_text` when it is a JSON array whose elements are all non-negative integers
// up to 255 written without sign, fraction or exponent; nothing otherwise.
std::optional<std::vector<std::uint8_t>> decode_byte_array(std::string_view json_text);

}  // namespace shell
