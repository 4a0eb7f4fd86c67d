// The per-run secret that every command-bridge call must carry.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace shell {

struct InvokeKey {
  std::string text;  // Z85 text of 16 random bytes: 20 characters
};

// 16 bytes from the operating system's random source; a failure there is fatal.
InvokeKey make_invoke_key();
// Z85 (ZeroMQ base-85) of a byte string whose length is a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);
// Compares in time independent of where the texts differ.
bool invoke_key_matches(const InvokeKey& key, std::string_view presented);

}  // namespace shell
