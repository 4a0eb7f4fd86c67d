// A scheme request's body as it is read in pieces. Memory in use runs at most one chunk ahead of
// the bytes received, whatever length the page states; a stated length only saves copies once the
// call has been admitted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shell/bridge.hpp"

namespace shell {

struct BodyLimits {
  std::size_t max = MAX_BODY;  // the longest body that passes
  std::size_t chunk = std::size_t{1} << 20;
};

class BodyBuffer {
 public:
  explicit BodyBuffer(std::optional<std::uint64_t> stated_length, BodyLimits limits = {});

  // A stated length over the limit: refused before anything is read.
  bool too_large_from_the_start() const;
  // Where the next read goes: at least one byte, at most one chunk.
  std::span<std::uint8_t> room();
  // Counts `got` bytes read into room(). False once the body is longer than the limit or than
  // the page stated.
  bool add(std::size_t got);
  std::size_t size() const { return received_; }
  std::vector<std::uint8_t> take() &&;

 private:
  std::optional<std::uint64_t> stated_;
  BodyLimits limits_;
  std::size_t most_;  // the longest body that passes: the limit, or the stated length below it
  std::vector<std::uint8_t> bytes_;
  std::size_t received_ = 0;
};

}  // namespace shell
