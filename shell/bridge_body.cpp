#include "shell/bridge_body.hpp"

#include <algorithm>

namespace shell {

BodyBuffer::BodyBuffer(std::optional<std::uint64_t> stated_length, BodyLimits limits)
    : stated_(stated_length), limits_(limits), most_(limits.max) {
  if (stated_ && *stated_ < most_) most_ = static_cast<std::size_t>(*stated_);
}

bool BodyBuffer::too_large_from_the_start() const {
  return stated_ && *stated_ > limits_.max;
}

std::span<std::uint8_t> BodyBuffer::room() {
  // One byte past the longest body that passes, so that a longer one is seen.
  std::size_t want = std::min(received_ + limits_.chunk, most_ + 1);
  if (bytes_.size() < want) {
    // Past the first chunk, a stated length reserves the address space once (pages are used only
    // as they are filled), so the body is never copied on its way in.
    if (stated_ && want > limits_.chunk) bytes_.reserve(most_ + 1);
    bytes_.resize(want);
  }
  return {bytes_.data() + received_, bytes_.size() - received_};
}

bool BodyBuffer::add(std::size_t got) {
  received_ += got;
  return received_ <= most_;
}

std::vector<std::uint8_t> BodyBuffer::take() && {
  bytes_.resize(received_);
  return std::move(bytes_);
}

}  // namespace shell
