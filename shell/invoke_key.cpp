/*
 * Creates the per-run key: make_invoke_key reads 16 bytes from getrandom and z85_encode turns them
 * into 20 characters. invoke_key_matches rejects a presented text of a different length, then
 * compares every character without stopping early.
 */
#include "shell/invoke_key.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "shell/error.hpp"

namespace shell {

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char ALPHABET[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  // Each 4 bytes are read big-endian into one 32-bit value that becomes 5 characters; trailing
  // bytes short of a full group are dropped.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Base-85 digits are filled from the least significant end, so value 85 gives "00010".
    for (int k = 4; k >= 0; --k) {
      group[k] = ALPHABET[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

InvokeKey make_invoke_key() {
  std::uint8_t bytes[16];
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked; the loop continues until all 16 are filled and
  // retries after EINTR.
  while (filled < sizeof bytes) {
    ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal(std::string("cannot read the system's random source: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return InvokeKey{z85_encode(bytes)};
}

bool invoke_key_matches(const InvokeKey& key, std::string_view presented) {
  if (presented.size() != key.text.size()) return false;
  // Differences are ORed together, so any mismatching character leaves a nonzero result.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < presented.size(); ++i) {
    difference |= static_cast<unsigned char>(presented[i] ^ key.text[i]);
  }
  return difference == 0;
}

}  // namespace shell
